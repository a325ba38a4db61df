// SPDX-License-Identifier: LGPL-2.1-or-later
// libxml2's messages about a TTML document: one line each, the first few kept, and passed on
// to the caller's log; never to stderr.
#include "ttml_messages.h"

#include <libxml/xmlerror.h>

#include <cstdarg>
#include <cstdio>

namespace {

// Keeps the earliest lines and only counts the rest, so memory stays bounded however many errors
// one parse raises.
void keep_message(TtmlParseMessages* m, std::string line) {
    if (m->lines.size() < static_cast<size_t>(kTtmlMaxLoggedMessages)) m->lines.push_back(std::move(line));
    else ++m->left_out;
}

void trim_blanks(std::string* s) {
    while (!s->empty() && (s->back() == ' ' || s->back() == '\n')) s->pop_back();
}

void on_thread_error(void* ctx, xmlErrorPtr error) { take_xml_error(static_cast<TtmlParseMessages*>(ctx), error); }

// The few messages libxml2 writes without a structured record, in printf pieces.
__attribute__((format(printf, 2, 3))) void on_generic_error(void* ctx, const char* format, ...) {
    TtmlParseMessages* m = static_cast<TtmlParseMessages*>(ctx);
    if (!m || !format) return;
    char piece[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    // A piece may hold part of a line or several, so text gathers here: "ab" and then "c\nd" keep
    // the line "abc" and leave "d" waiting.
    m->generic_line += piece;
    size_t end;
    while ((end = m->generic_line.find('\n')) != std::string::npos) {
        std::string line = m->generic_line.substr(0, end);
        m->generic_line.erase(0, end + 1);
        if (!line.empty()) keep_message(m, std::move(line));
    }
}

} // namespace

void take_xml_error(TtmlParseMessages* m, const _xmlError* error) {
    if (!m || !error) return;
    std::string message = error->message ? error->message : "";
    trim_blanks(&message);
    std::string where = error->line > 0 ? "line " + std::to_string(error->line) + ": " : "";
    // Only the first fatal error is recorded: run_parser quotes its text in the refusal, and
    // read_ttml_document decides by its code whether to try the fallback character set.
    if (error->level == XML_ERR_FATAL && m->first_error.empty()) {
        m->first_error_code = error->code;
        // libxml2's message may go on with a second line of bytes: the first line says enough.
        std::string first = message.substr(0, message.find('\n'));
        // Cutting at the line feed can expose blanks that stood before it.
        trim_blanks(&first);
        m->first_error = where + first;
    }
    // Done after first_error is taken, because that cut needs the line feed still in place.
    for (char& c : message)
        if (c == '\n') c = ' ';
    keep_message(m, (error->level == XML_ERR_WARNING ? "warning: " : "") + where + message);
}

// The current handlers are saved here, before the body replaces them. messages must not be null
// and must outlive this object, as the destructor still writes to it.
XmlErrorsTo::XmlErrorsTo(TtmlParseMessages* messages)
    : messages_(messages), structured_(xmlStructuredError), structured_ctx_(xmlStructuredErrorContext),
      generic_(xmlGenericError), generic_ctx_(xmlGenericErrorContext) {
    xmlSetStructuredErrorFunc(messages, on_thread_error);
    xmlSetGenericErrorFunc(messages, on_generic_error);
}

XmlErrorsTo::~XmlErrorsTo() {
    xmlSetStructuredErrorFunc(structured_ctx_, structured_);
    xmlSetGenericErrorFunc(generic_ctx_, generic_);
    // A last message that never got its line feed is kept now, so pass_on_messages has to run
    // after this object is gone.
    if (!messages_->generic_line.empty()) keep_message(messages_, std::move(messages_->generic_line));
}

void pass_on_messages(const TtmlParseMessages& m, TtmlMessages* to) {
    if (!to || !to->log.write) return;
    size_t left_out = m.left_out;
    for (const std::string& line : m.lines) {
        if (to->logged < kTtmlMaxLoggedMessages) {
            to->log.write(to->log.user, line.c_str());
            ++to->logged;
        } else {
            ++left_out;
        }
    }
    // The notice itself raises logged past the limit, so this equality holds once: later calls
    // with the same counter write neither lines nor a second notice.
    if (left_out > 0 && to->logged == kTtmlMaxLoggedMessages) {
        to->log.write(to->log.user, "further messages of libxml2 are left out");
        ++to->logged;
    }
}
