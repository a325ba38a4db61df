// SPDX-License-Identifier: LGPL-2.1-or-later
// Reads a TTML document with libxml2's SAX2 interface into a TtmlDocument. Streaming keeps the
// bounds ours: nothing is kept but the elements that matter, and a document that passes a bound
// or declares an entity is stopped where it does so, before the rest is even read.
#include "ttml_document.h"
#include "ttml_messages.h"
#include "timedtext.h"

#include <libxml/parser.h>
#include <libxml/dict.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// libxml2 2.9 sets up its globals on the first parser it creates, and that set-up is not safe
// when two threads (two instances of a host) get there at once: it is done here, at load.
[[maybe_unused]] const bool kLibxmlReady = (xmlInitParser(), true);

const char* const kTtmlNamespaces[] = {
    "http://www.w3.org/ns/ttml",
    "http://www.w3.org/2006/10/ttaf1",
    "http://www.w3.org/2006/04/ttaf1",
};
const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char kSmpteNamespace[] = "http://www.smpte-ra.org/schemas/2052-1/2010/smpte";

const char* str(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

bool equals(const xmlChar* s, const char* literal) { return s && !std::strcmp(str(s), literal); }

bool is_ttml_namespace(const xmlChar* uri) {
    for (const char* ns : kTtmlNamespaces)
        if (equals(uri, ns)) return true;
    return false;
}

// Elements count when they are in a TTML namespace, or in none as old DFXP writers leave them.
bool element_namespace_ok(const xmlChar* uri) { return !uri || is_ttml_namespace(uri); }

enum class AttrSpace { Plain, Styling, Parameter, Xml, Other };

// Which vocabulary an attribute belongs to. Old DFXP files use tts:/ttp: without binding the
// prefix; libxml2 reports that and hands the attribute over with its prefix and no URI.
AttrSpace attribute_space(const xmlChar* prefix, const xmlChar* uri) {
    if (!uri) {
        if (!prefix) return AttrSpace::Plain;
        if (equals(prefix, "tts")) return AttrSpace::Styling;
        if (equals(prefix, "ttp")) return AttrSpace::Parameter;
        return AttrSpace::Other;
    }
    if (equals(uri, kXmlNamespace)) return AttrSpace::Xml;
    const char* u = str(uri);
    for (const char* ns : kTtmlNamespaces) {
        size_t n = std::strlen(ns);
        if (std::strncmp(u, ns, n) != 0) continue;
        const char* rest = u + n;
        if (!*rest) return AttrSpace::Plain;  // begin, end, ... qualified with the TTML namespace
        if (!std::strcmp(rest, "#styling") || !std::strcmp(rest, "#style")) return AttrSpace::Styling;
        if (!std::strcmp(rest, "#parameter")) return AttrSpace::Parameter;
    }
    return AttrSpace::Other;
}

bool kind_of(const xmlChar* name, TtmlKind* kind) {
    static const struct {
        const char* name;
        TtmlKind kind;
    } kKinds[] = {
        {"head", TtmlKind::Head},     {"styling", TtmlKind::Styling}, {"style", TtmlKind::Style},
        {"layout", TtmlKind::Layout}, {"region", TtmlKind::Region},   {"body", TtmlKind::Body},
        {"div", TtmlKind::Div},       {"p", TtmlKind::P},             {"span", TtmlKind::Span},
        {"br", TtmlKind::Br},         {"set", TtmlKind::Set},         {"initial", TtmlKind::Initial},
        {"animation", TtmlKind::Animation}, {"image", TtmlKind::Image},
    };
    for (const auto& k : kKinds) {
        if (equals(name, k.name)) {
            *kind = k.kind;
            return true;
        }
    }
    return false;  // metadata, foreign elements: their content never shows
}

// The elements that carry an image's bytes as base64 text: SMPTE-TT's smpte:image, TTML2's
// data (under resources).
bool is_embedded_image(const xmlChar* name, const xmlChar* uri) {
    return (equals(name, "image") && equals(uri, kSmpteNamespace)) ||
           (equals(name, "data") && uri && is_ttml_namespace(uri));
}

// An element being read, and its last child so far.
struct OpenElement {
    int index;
    int last_child;
};

struct Builder {
    xmlParserCtxtPtr ctxt = nullptr;
    TtmlDocument* doc = nullptr;
    bool root_only = false;
    bool root_seen = false;
    bool refused = false;
    std::string reason;
    int depth = 0;
    int skip_depth = 0;  // > 0: inside an element whose content we do not keep
    int open_p = 0;      // text is kept only inside a p
    int capture_depth = 0;  // > 0: the depth of the embedded image whose text is being kept
    std::vector<OpenElement> open;
    size_t elements = 0;
    size_t text_bytes = 0;
    TtmlTiming timing;
    TtmlParseMessages messages;  // libxml2's, of this pass
};

void refuse(Builder* b, const char* why) {
    if (!b->refused) {
        b->refused = true;
        b->reason = why;
    }
    xmlStopParser(b->ctxt);
}

int8_t keyword(const std::string& v, const char* on, const char* on2, const char* off) {
    if (v == on || (on2 && v == on2)) return 1;
    if (v == off) return 0;
    return -1;
}

int8_t ruby_kind(const std::string& v) {
    if (v == "text" || v == "delimiter" || v == "textContainer") return kRubyAnnotation;
    if (v == "container" || v == "baseContainer") return kRubyContainer;
    return kRubyShown;  // base, none: text that shows
}

void read_styling_attribute(const char* name, const std::string& v, TtmlStyle* style) {
    int8_t* field = nullptr;
    int8_t value = -1;
    if (!std::strcmp(name, "fontStyle")) field = &style->italic, value = keyword(v, "italic", "oblique", "normal");
    else if (!std::strcmp(name, "fontWeight")) field = &style->bold, value = keyword(v, "bold", nullptr, "normal");
    else if (!std::strcmp(name, "visibility")) field = &style->hidden, value = keyword(v, "hidden", nullptr, "visible");
    else if (!std::strcmp(name, "display")) field = &style->display_none, value = keyword(v, "none", nullptr, "auto");
    // Any other ruby value (container, base, ...) holds text that shows.
    else if (!std::strcmp(name, "ruby")) field = &style->ruby, value = ruby_kind(v);
    if (field && value >= 0) *field = value;
}

// ttp:frameRate="30" ttp:frameRateMultiplier="1000 1001" ttp:subFrameRate ttp:tickRate.
void read_parameters(Builder* b, int count, const xmlChar** attrs) {
    double frame_rate = 30, multiplier = 1, sub_frame_rate = 1, tick_rate = 0;
    bool frame_rate_given = false;
    for (int i = 0; i < count; ++i, attrs += 5) {
        if (attribute_space(attrs[1], attrs[2]) != AttrSpace::Parameter) continue;
        std::string v(str(attrs[3]), str(attrs[4]));
        const char* name = str(attrs[0]);
        double x = 0, y = 0;
        if (!std::strcmp(name, "frameRate") && std::sscanf(v.c_str(), "%lf", &x) == 1 && x > 0) {
            frame_rate = x;
            frame_rate_given = true;
        } else if (!std::strcmp(name, "frameRateMultiplier") &&
                   std::sscanf(v.c_str(), "%lf %lf", &x, &y) == 2 && x > 0 && y > 0) {
            multiplier = x / y;
        } else if (!std::strcmp(name, "subFrameRate") && std::sscanf(v.c_str(), "%lf", &x) == 1 && x > 0) {
            sub_frame_rate = x;
        } else if (!std::strcmp(name, "tickRate") && std::sscanf(v.c_str(), "%lf", &x) == 1 && x > 0) {
            tick_rate = x;
        }
    }
    b->timing.frame_rate = frame_rate * multiplier;
    b->timing.sub_frame_rate = sub_frame_rate;
    // Without ttp:tickRate: the effective frame rate times the sub-frame rate when a frame
    // rate is given, else one tick per second.
    if (tick_rate <= 0) tick_rate = frame_rate_given ? b->timing.frame_rate * sub_frame_rate : 1;
    b->timing.tick_rate = tick_rate;
}

TtmlString store(Builder* b, const char* begin, const char* end) {
    std::string& strings = b->doc->strings;
    TtmlString s{static_cast<uint32_t>(strings.size()), static_cast<uint32_t>(end - begin)};
    strings.append(begin, end);
    return s;
}

void read_attributes(Builder* b, TtmlNode* node, int count, const xmlChar** attrs) {
    bool has_xml_id = false;
    for (int i = 0; i < count; ++i, attrs += 5) {
        const char* name = str(attrs[0]);
        const char* value = str(attrs[3]);
        const char* value_end = str(attrs[4]);
        std::string v(value, value_end);
        switch (attribute_space(attrs[1], attrs[2])) {
        case AttrSpace::Plain:
            if (!std::strcmp(name, "begin")) node->begin = parse_ttml_time(v.c_str(), b->timing);
            else if (!std::strcmp(name, "end")) node->end = parse_ttml_time(v.c_str(), b->timing);
            else if (!std::strcmp(name, "dur")) node->dur = parse_ttml_time(v.c_str(), b->timing);
            else if (!std::strcmp(name, "timeContainer")) node->seq = v == "seq";
            else if (!std::strcmp(name, "style")) node->style_refs = store(b, value, value_end);
            else if (!std::strcmp(name, "region")) node->region = store(b, value, value_end);
            else if (!std::strcmp(name, "animate")) node->animate = store(b, value, value_end);
            else if (!std::strcmp(name, "id") && !has_xml_id) node->id = store(b, value, value_end);
            else if (!std::strcmp(name, "src") && node->kind == TtmlKind::Image) node->image = store(b, value, value_end);
            break;
        case AttrSpace::Xml:
            if (!std::strcmp(name, "id")) {
                node->id = store(b, value, value_end);
                has_xml_id = true;
            } else if (!std::strcmp(name, "space")) {
                node->preserve = keyword(v, "preserve", nullptr, "default");
            }
            break;
        case AttrSpace::Styling:
            if (!std::strcmp(name, "origin")) node->origin = store(b, value, value_end);
            else if (!std::strcmp(name, "extent")) node->extent = store(b, value, value_end);
            else read_styling_attribute(name, v, &node->style);
            break;
        case AttrSpace::Parameter:
            break;
        case AttrSpace::Other:
            if (!std::strcmp(name, "backgroundImage")) {
                b->doc->has_images = true;
                if (node->kind == TtmlKind::Div) node->image = store(b, value, value_end);
            }
            break;
        }
    }
}

// Text nodes are not counted: each lies between two elements (libxml2's pieces of one text
// make one node), so the elements bound them too.
int add_node(Builder* b, TtmlKind kind) {
    if (kind != TtmlKind::Text && ++b->elements > kTtmlMaxElements) {
        refuse(b, "the document has more than 1000000 elements");
        return kTtmlNone;
    }
    std::vector<TtmlNode>& nodes = b->doc->nodes;
    int index = static_cast<int>(nodes.size());
    nodes.emplace_back();
    nodes.back().kind = kind;
    if (!b->open.empty()) {
        OpenElement& parent = b->open.back();
        nodes.back().parent = parent.index;
        if (kind == TtmlKind::Set) nodes[parent.index].has_sets = true;
        if (parent.last_child == kTtmlNone) nodes[parent.index].first_child = index;
        else nodes[parent.last_child].next_sibling = index;
        parent.last_child = index;
    }
    return index;
}

void on_start(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
              int nb_attributes, int, const xmlChar** attributes) {
    Builder* b = static_cast<Builder*>(ctx);
    if (b->refused) return;
    if (++b->depth > kTtmlMaxDepth) return refuse(b, "the document nests elements too deeply");
    if (b->capture_depth == 0 && b->root_seen && is_embedded_image(localname, uri)) {
        // Kept wherever it sits (metadata included); its text is the image's base64.
        if (++b->elements > kTtmlMaxElements) return refuse(b, "the document has more than 1000000 elements");
        b->doc->has_images = true;
        TtmlEmbeddedImage image;
        for (int i = 0; i < nb_attributes; ++i) {
            const xmlChar** a = attributes + 5 * i;
            if (equals(a[0], "id")) image.id = store(b, str(a[3]), str(a[4]));
        }
        image.base64.offset = static_cast<uint32_t>(b->doc->strings.size());
        b->doc->embedded.push_back(image);
        b->capture_depth = b->depth;
        ++b->skip_depth;
        return;
    }
    if (b->skip_depth > 0) {
        ++b->skip_depth;
        return;
    }
    TtmlKind kind = TtmlKind::Root;
    if (!b->root_seen) {
        b->root_seen = true;
        if (!equals(localname, "tt") || !element_namespace_ok(uri))
            return refuse(b, "the root element is not tt in a TTML namespace");
        read_parameters(b, nb_attributes, attributes);
    } else if (!element_namespace_ok(uri) || !kind_of(localname, &kind)) {
        b->skip_depth = 1;
        return;
    }
    int index = add_node(b, kind);
    if (index == kTtmlNone) return;
    TtmlNode& node = b->doc->nodes[index];
    read_attributes(b, &node, nb_attributes, attributes);
    if (kind == TtmlKind::Image) b->doc->has_images = true;
    if (kind == TtmlKind::Set || kind == TtmlKind::Image) {
        // A set holds nothing that shows, and no ruby: its styles are what it sets. An image's
        // content (its sources) is not read: it shows what src names.
        node.style.ruby = kRubyUnset;
        b->skip_depth = 1;
        return;
    }
    b->open.push_back({index, kTtmlNone});
    if (kind == TtmlKind::P) ++b->open_p;
    if (b->root_only) xmlStopParser(b->ctxt);
}

void on_end(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    Builder* b = static_cast<Builder*>(ctx);
    if (b->refused) return;
    if (b->capture_depth == b->depth) b->capture_depth = 0;
    --b->depth;
    if (b->skip_depth > 0) {
        --b->skip_depth;
        return;
    }
    if (b->open.empty()) return;
    if (b->doc->nodes[b->open.back().index].kind == TtmlKind::P) --b->open_p;
    b->open.pop_back();
}

void on_characters(void* ctx, const xmlChar* ch, int len) {
    Builder* b = static_cast<Builder*>(ctx);
    if (b->refused || len <= 0) return;
    if (b->capture_depth > 0) {
        // An embedded image's text is the last of the strings while it is read.
        b->text_bytes += static_cast<size_t>(len);
        if (b->text_bytes > kTtmlMaxTextBytes) return refuse(b, "the document holds too much text");
        b->doc->strings.append(str(ch), static_cast<size_t>(len));
        b->doc->embedded.back().base64.size += static_cast<uint32_t>(len);
        return;
    }
    if (b->skip_depth > 0 || b->open_p == 0 || b->open.empty()) return;
    b->text_bytes += static_cast<size_t>(len);
    if (b->text_bytes > kTtmlMaxTextBytes) return refuse(b, "the document holds too much text");
    // libxml2 hands long text over in pieces: they make one text node, whose characters are
    // the last of the document's strings until the next element comes.
    std::vector<TtmlNode>& nodes = b->doc->nodes;
    int last = b->open.back().last_child;
    if (last == kTtmlNone || nodes[last].kind != TtmlKind::Text) {
        last = add_node(b, TtmlKind::Text);
        if (last == kTtmlNone) return;
        nodes[last].text.offset = static_cast<uint32_t>(b->doc->strings.size());
    }
    b->doc->strings.append(str(ch), static_cast<size_t>(len));
    nodes[last].text.size += static_cast<uint32_t>(len);
}

// Entities are how a document blows up (billion laughs) or reaches outside itself (an
// external entity): a subtitle document needs neither, so any declaration refuses it.
void on_entity_decl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    refuse(static_cast<Builder*>(ctx), "the document declares entities");
}

// Errors the parser context reports while it reads for this builder.
void on_error(void* ctx, xmlErrorPtr error) { take_xml_error(&static_cast<Builder*>(ctx)->messages, error); }

bool starts_with_bytes(const char* data, size_t size, const char* prefix, size_t n) {
    return size >= n && std::memcmp(data, prefix, n) == 0;
}

// A byte-order mark, a UTF-16/32 start without one (libxml2 tells those from the first bytes),
// or an encoding in the XML declaration: the document names its own set.
bool declares_charset(const char* data, size_t size) {
    if (starts_with_bytes(data, size, "\xEF\xBB\xBF", 3) || starts_with_bytes(data, size, "\xFE\xFF", 2) ||
        starts_with_bytes(data, size, "\xFF\xFE", 2))
        return true;
    if (size >= 2 && (data[0] == '\0' || data[1] == '\0')) return true;
    if (!starts_with_bytes(data, size, "<?xml", 5)) return false;
    size_t n = size < 512 ? size : 512;
    const char* end = static_cast<const char*>(std::memchr(data, '>', n));
    if (!end) return false;
    std::string decl(data, end);
    return decl.find("encoding") != std::string::npos;
}

// Our SAX callbacks, in place of libxml2's tree builder.
void set_up_sax(xmlParserCtxtPtr ctxt) {
    xmlSAXHandler* sax = ctxt->sax;
    std::memset(sax, 0, sizeof *sax);
    sax->initialized = XML_SAX2_MAGIC;
    sax->startElementNs = on_start;
    sax->endElementNs = on_end;
    sax->characters = on_characters;
    sax->cdataBlock = on_characters;
    sax->entityDecl = on_entity_decl;
    sax->serror = on_error;
}

// A kept context remembers every name it met in its dictionary: past this many, a track of
// ever new names would grow it for good, and libxml2 refuses names once it is full.
constexpr size_t kMaxKeptNames = 4096;

// One pass of libxml2 over the bytes, in charset when not null. With kept (and no charset), the
// context there is reused, or the one made here is left there for the next document.
bool run_parser(const char* data, size_t size, const char* charset, Builder* b, xmlParserCtxtPtr* kept) {
    const bool reuse = kept && !charset;
    XmlErrorsTo errors(&b->messages);
    xmlParserCtxtPtr ctxt = reuse ? *kept : nullptr;
    if (!ctxt) {
        ctxt = reuse ? xmlNewParserCtxt() : xmlCreateMemoryParserCtxt(data, static_cast<int>(size));
        if (!ctxt) {
            b->reason = "the XML parser could not be set up";
            return false;
        }
        set_up_sax(ctxt);
        if (reuse) *kept = ctxt;
    }
    ctxt->userData = b;
    b->ctxt = ctxt;
    // Network and DTD loading stay off; entities are not substituted (no XML_PARSE_NOENT), and
    // XML_PARSE_HUGE stays off so libxml2 keeps its own limits too.
    const int options = XML_PARSE_NONET;
    bool ok = true;
    if (reuse) {
        // Resets the context, reads from the bytes and parses: the same steps as below.
        if (xmlDocPtr dtd_holder = xmlCtxtReadMemory(ctxt, data, static_cast<int>(size), nullptr, nullptr, options))
            xmlFreeDoc(dtd_holder);
    } else {
        xmlCtxtUseOptions(ctxt, options);
        if (charset) {
            xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(charset);
            if (!handler) {
                b->reason = std::string("the character set ") + charset + " is unknown";
                ok = false;
            } else {
                xmlSwitchToEncoding(ctxt, handler);
            }
        }
        if (ok) xmlParseDocument(ctxt);
    }
    bool stopped_at_root = b->root_only && b->root_seen && !b->refused;
    if (ok && !b->refused && !stopped_at_root && !ctxt->wellFormed) {
        b->reason = "the document is not well-formed XML";
        if (!b->messages.first_error.empty()) b->reason += " (" + b->messages.first_error + ")";
        ok = false;
    }
    if (ok && b->refused) ok = false;
    if (ok && !b->root_seen) {
        b->reason = "the document has no root element";
        ok = false;
    }
    b->ctxt = nullptr;
    ctxt->userData = nullptr;
    // libxml2 builds a document of its own to hold a DTD's declarations, even for a SAX parse,
    // and leaves it to the caller.
    if (ctxt->myDoc) {
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
    if (!reuse || static_cast<size_t>(xmlDictSize(ctxt->dict)) > kMaxKeptNames) {
        xmlFreeParserCtxt(ctxt);
        if (reuse) *kept = nullptr;
    }
    return ok;
}

bool is_encoding_error(int code) { return code == XML_ERR_INVALID_CHAR || code == XML_ERR_INVALID_ENCODING; }

} // namespace

bool read_ttml_document(const char* data, size_t size, const char* fallback_charset, bool root_only,
                        TtmlDocument* doc, std::string* reason, xmlParserCtxtPtr* kept_xml,
                        TtmlMessages* messages) {
    doc->clear();
    if (!data || size == 0) {
        *reason = "the document is empty";
        return false;
    }
    if (size > kTtmlMaxDocumentBytes || size > static_cast<size_t>(INT_MAX)) {
        *reason = "the document is too large";
        return false;
    }
    Builder b;
    b.doc = doc;
    b.root_only = root_only;
    bool ok = run_parser(data, size, nullptr, &b, kept_xml);
    // A document that names no set is UTF-8 by XML's rule; bytes that are not UTF-8 are read
    // again in the set the caller knows from elsewhere. What libxml2 said of the first reading
    // is then forgotten: the document was not in UTF-8, and was read in its set.
    const Builder* counted = &b;
    Builder retry;
    bool has_fallback = fallback_charset && *fallback_charset;
    if (!ok && has_fallback && is_encoding_error(b.messages.first_error_code) && !declares_charset(data, size)) {
        doc->clear();
        retry.doc = doc;
        retry.root_only = root_only;
        ok = run_parser(data, size, fallback_charset, &retry, nullptr);
        counted = &retry;
    }
    pass_on_messages(counted->messages, messages);
    if (!ok) {
        doc->clear();
        *reason = counted->reason;
    }
    return ok;
}

TtmlParser::TtmlParser() : kept_(new Kept) {}
TtmlParser::~TtmlParser() = default;

void TtmlParser::set_log(const TimedTextLog& log) { kept_->messages = TtmlMessages{log, 0}; }

TtmlParser::Kept::~Kept() {
    if (xml) xmlFreeParserCtxt(xml);
}

bool is_ttml_document(const char* data, size_t size) {
    TtmlDocument doc;
    std::string reason;
    return read_ttml_document(data, size, nullptr, true, &doc, &reason);
}
