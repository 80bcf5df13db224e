// The format of an access policy's IP lists as the policy editor takes them:
// one IPv4 address a line, each of its four parts a decimal 0-255 (written
// as the address of a peer is, without leading zeros) or the wildcard "*"
// for any part. Blank lines are allowed; the save leaves them out. Anything
// else would be kept by the cloud and then match no peer, or the wrong ones.
#pragma once

#include "gt/core/lang/String.h"

namespace tunnel {

class IpListFormat {
public:
    // Whether one entry is an address of the format.
    static bool isEntry(gt::core::String const& entry);
    // The number (from 1) of the first line of a list text that is neither
    // empty nor an entry, 0 when every line is one; *line gets that line as
    // typed. CR LF, CR and LF each end a line.
    static int firstBadLine(gt::core::String const& text, gt::core::String* line);
    // What the editor tells the user of a bad line of the white list
    // (white) or the black list; a long line is named by its beginning and
    // "…", so that the message fits its box.
    static gt::core::String problem(bool white, int number, gt::core::String const& line);
};

}  // namespace tunnel
