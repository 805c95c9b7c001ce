#pragma once
// Reading the XML a report or a workbook holds, through libxml2, so that a
// document that is not well-formed fails the test instead of being skimmed.
#include <map>
#include <string>
#include <vector>

namespace sa::test {

struct XmlElement {
    std::string name;  // as written, prefix included ("ANS:PROCODE")
    std::map<std::string, std::string> attributes;
    std::string text;  // the element's own text, entities decoded
    std::vector<XmlElement> children;

    // Direct children by name, in document order.
    std::vector<const XmlElement*> childrenNamed(const std::string& wanted) const;
};

// Throws std::runtime_error with libxml2's message and line when `xml` is
// not well-formed.
XmlElement parseXml(const std::string& xml);

// Texts of every element named `tag`, in document order.
std::vector<std::string> elementTexts(const std::string& xml, const std::string& tag);

// A printed band of a report's XML: an element whose children hold only text.
struct XmlBand {
    std::string name;
    std::vector<std::string> labels;  // the children's names, in order
    std::map<std::string, std::string> values;
};

// Every band of the document, in print order.
std::vector<XmlBand> xmlBands(const std::string& xml);

}  // namespace sa::test
