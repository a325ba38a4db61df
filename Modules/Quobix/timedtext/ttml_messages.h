// SPDX-License-Identifier: LGPL-2.1-or-later
// libxml2's messages during one parse of a TTML document: collected from the parser context
// and from the thread's handlers (for libxml2's parts that know no parser, its character-set
// converters), and passed on to the caller's log once it is known which parse counts.
#ifndef QUOBIX_TIMEDTEXT_TTML_MESSAGES_H
#define QUOBIX_TIMEDTEXT_TTML_MESSAGES_H

#include "ttml_document.h"

#include <cstddef>
#include <string>
#include <vector>

struct _xmlError;

struct TtmlParseMessages {
    std::vector<std::string> lines;  // the first kTtmlMaxLoggedMessages, one a line
    size_t left_out = 0;             // those past them
    std::string generic_line;        // a message libxml2 hands over in pieces, until its line feed
    std::string first_error;         // the first fatal error, for the refusal's reason
    int first_error_code = 0;
};

// Records one of libxml2's structured errors (a parser context's serror).
void take_xml_error(TtmlParseMessages* messages, const _xmlError* error);

// While it lives, the calling thread's libxml2 error handlers report to messages; they are put
// back as they were after it, so a host that uses libxml2 itself keeps its own.
class XmlErrorsTo {
public:
    explicit XmlErrorsTo(TtmlParseMessages* messages);
    ~XmlErrorsTo();
    XmlErrorsTo(const XmlErrorsTo&) = delete;
    XmlErrorsTo& operator=(const XmlErrorsTo&) = delete;

private:
    TtmlParseMessages* messages_;
    void (*structured_)(void*, _xmlError*);
    void* structured_ctx_;
    void (*generic_)(void*, const char*, ...);
    void* generic_ctx_;
};

// Passes the messages on to the log, within the bound of what one document (or one parser's
// track) may log; null to: dropped.
void pass_on_messages(const TtmlParseMessages& messages, TtmlMessages* to);

#endif
