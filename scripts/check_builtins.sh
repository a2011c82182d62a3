#!/usr/bin/env bash
# Built-in routines have one form, BUILTIN (runner/Function/Function_Registry.h), which keeps them
# file-static beside the rows that name them. Fails on another macro that makes routines of the
# built-in signature and on a routine of that signature that other files can see. Files listed in
# scripts/builtin_pending.txt are still to be brought to that form; the list only shrinks.
#   scripts/check_builtins.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
find runner -name '*.h' -o -name '*.cpp' | sort | perl -e '
use strict;
my $sig = qr/\(\s*RValue\s*\*\s*\w*\s*,\s*CInstance\s*\*\s*\w*\s*,\s*CInstance\s*\*\s*\w*\s*,\s*(?:\[\[maybe_unused\]\]\s*)?int\s*\w*\s*,\s*RValue\s*\*\s*\w*\s*\)/;
my %pending;
if (open my $p, "<", "scripts/builtin_pending.txt") {
    while (<$p>) { s/#.*//; s/\s+//g; $pending{$_} = 0 if length; }
}
my $failed = 0;
sub report {
    my ($file, $line, $what) = @_;
    if (exists $pending{$file}) { $pending{$file}++; return; }
    print "$file:$line: $what\n"; $failed = 1;
}
while (my $file = <STDIN>) {
    chomp $file;
    open my $h, "<", $file or die "$file: $!";
    my $text = do { local $/; <$h> };
    $text =~ s{//[^\n]*}{}g;
    my $registry = $file =~ m{^runner/Function/Function_Registry\.(h|cpp)$};
    while ($text =~ /^[ \t]*#[ \t]*define[ \t]+(\w+)\(((?:[^\n]*\\\n)*[^\n]*)/mg) {
        my ($name, $body) = ($1, $2);
        next if $registry && $name eq "BUILTIN";
        my $line = 1 + (substr($text, 0, $-[0]) =~ tr/\n//);
        report($file, $line, "a second built-in macro: $name (use BUILTIN)")
            if $name =~ /BUILTIN/ || $body =~ /RValue\s*\*\s*\w*\s*,\s*CInstance\s*\*/;
    }
    while ($text =~ /^[ \t]*((?:\w+\s+)*)void\s+(\w+)\s*$sig/mg) {
        my ($specifiers, $name) = ($1, $2);
        next if $specifiers =~ /\bstatic\b/;
        next if $registry && $name =~ /^Function_(NotImplemented|Stub\w+)$/;
        my $line = 1 + (substr($text, 0, $-[0]) =~ tr/\n//);
        report($file, $line, "an exported built-in routine: $name (make it BUILTIN, its rows beside it)");
    }
}
for my $file (sort keys %pending) {
    next if $pending{$file};
    print "scripts/builtin_pending.txt: $file has no exported built-in routine or second macro left; take it off the list\n";
    $failed = 1;
}
exit $failed;
'
