/*
 * Turns XML into a tree of plain values through libxml2 and searches that tree. parseXml has
 * convert copy the elements before the libxml2 document is freed, so the results hold no pointer
 * into it; elementTexts and xmlBands each parse afresh and walk the copy.
 */
#include "support/xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <stdexcept>

namespace sa::test {
namespace {

std::string text(const xmlChar* value) {
    return value == nullptr ? std::string() : reinterpret_cast<const char*>(value);
}

XmlElement convert(const xmlNode* node) {
    XmlElement element{text(node->name), {}, {}, {}};
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next) {
        // xmlNodeGetContent returns an allocated string that has to go back through xmlFree; a
        // null result becomes empty text in text().
        std::unique_ptr<xmlChar, decltype(xmlFree)> value(xmlNodeGetContent(a->children), xmlFree);
        element.attributes[text(a->name)] = text(value.get());
    }
    for (const xmlNode* c = node->children; c != nullptr; c = c->next) {
        // For x, a child holding y, then z, the element's text is xz and y stays with the child;
        // comments are passed over.
        if (c->type == XML_ELEMENT_NODE)
            element.children.push_back(convert(c));
        else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            element.text += text(c->content);
    }
    return element;
}

void collect(const XmlElement& e, const std::string& tag, std::vector<std::string>& out) {
    if (e.name == tag)
        out.push_back(e.text);
    for (const auto& c : e.children)
        collect(c, tag, out);
}

void collectBands(const XmlElement& e, std::vector<XmlBand>& out) {
    // An element is a band when it has children and none of them has children of its own; one
    // nested child is enough to search inside it instead.
    bool band = !e.children.empty();
    for (const auto& c : e.children)
        band = band && c.children.empty();
    if (!band) {
        for (const auto& c : e.children)
            collectBands(c, out);
        return;
    }
    XmlBand b{e.name, {}, {}};
    for (const auto& c : e.children) {
        b.labels.push_back(c.name);
        // With a repeated name, labels lists it twice while values keeps the last text.
        b.values[c.name] = c.text;
    }
    out.push_back(std::move(b));
}

}  // namespace

// The pointers lead into children, so they last only while this element lives and its children are
// not changed.
std::vector<const XmlElement*> XmlElement::childrenNamed(const std::string& wanted) const {
    std::vector<const XmlElement*> found;
    for (const auto& c : children)
        if (c.name == wanted)
            found.push_back(&c);
    return found;
}

XmlElement parseXml(const std::string& xml) {
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "report.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    if (!doc) {
        const xmlError* error = xmlGetLastError();
        throw std::runtime_error("not well-formed XML" +
                                 (error ? " at line " + std::to_string(error->line) + ": " +
                                              text(BAD_CAST error->message)
                                        : std::string()));
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr)
        throw std::runtime_error("XML without a root element");
    return convert(root);
}

std::vector<std::string> elementTexts(const std::string& xml, const std::string& tag) {
    std::vector<std::string> texts;
    collect(parseXml(xml), tag, texts);
    return texts;
}

std::vector<XmlBand> xmlBands(const std::string& xml) {
    std::vector<XmlBand> bands;
    collectBands(parseXml(xml), bands);
    return bands;
}

}  // namespace sa::test
