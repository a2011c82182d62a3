#pragma once
// The hashing built-ins md5_string_unicode, md5_string_utf8, md5_file, sha1_string_unicode,
// sha1_string_utf8 and sha1_file, registered in that order. They belong to the OS services
// group and move into its registration list when that group is built.

void InitDigestFunctions();
