#pragma once
// The hashing built-ins md5_string_unicode, md5_string_utf8, md5_file, sha1_string_unicode,
// sha1_string_utf8 and sha1_file, registered in that order inside the OS services group.

void InitDigestFunctions();
