#include "documents.hpp"

using namespace kestrix_test;
using Method = zentavo::zv_quant_method;

namespace {

std::string group(const std::string& attributes, const std::string& content = "") {
    return "<modifications " + attributes + ">" + content + "</modifications>";
}

std::string component(const std::string& name, const std::string& content = "") {
    return "<component name='" + name + "'>" + content + "</component>";
}

std::string integration(const std::string& name, const std::string& value) {
    return "<integration><parameter name='" + name + "'>" + value + "</parameter></integration>";
}

} // namespace

TEST(QuantCompatibility, TheFirstDifferenceIsNamed) {
    const std::string x = "<mod_file>x</mod_file>";
    const struct {
        std::string first;
        std::string second;
        int code;
        std::string sentence;
    } cases[] = {
        {"<quality/><report_ratio/><protocol/>", "", 0, ""},
        {component("a") + component("b"), component("B") + component("A"), 0, ""},
        {group("", x), group("", "<mod_file>X</mod_file>"), 0, ""},
        {"<integration xic_smoothing='1'/>", integration("p", "1"), 0, ""},
        {"<protocol><reporter/></protocol>" + component("a"), "", 1,
         "Different protocols (reporter and null) for the methods."},
        {component("a"), "", 2, "Different number of components (1 and 0)."},
        {component("a"), component("b"), 3, "Component a is missing from method B."},
        {component("a"), group(""), 4,
         "Different number of modification groups (0 and 1) for the methods."},
        {component("a", group("")), component("A"), 4,
         "Different number of modification groups (1 and 0) for component a."},
        {group("mode='fixed'", "<local_definition/>" + x), group("name='h'"), 6,
         "Different number of local modification definitions (1 and 0) for modification group fixed."},
        {component("a", group("name='g'", x)), component("a", group("name='h'")), 8,
         "Different number of modifications (1 and 0) for modification group g in component a."},
        {group("name='g'", x), group("name='h'", "<mod_file>y</mod_file>"), 9,
         "Modification x is missing from modification group h."},
        {"", "<integration/>", 10, "One method has integration parameters and the other has none."},
        {integration("p", "1"), "<integration/>", 11,
         "Method A has integration parameter p but method B does not."},
        {integration("p", "1.0"), integration("P", "1"), 12,
         "Method A has integration parameter p=1.0 but method B has P=1."},
        {component("a"), component("a", "<isotope/>"), 13,
         "Different number of isotopes (0 and 1) for component a."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " against " + c.second);
        const Method first = readMethod("<method name='A'>" + c.first + "</method>");
        const Method second = readMethod("<method name='B'>" + c.second + "</method>");
        std::string explanation = "untouched";
        EXPECT_EQ(first.isMethodCompatible(second, explanation), c.code);
        EXPECT_EQ(explanation, c.code == Method::COMPATIBLE
                                   ? "untouched"
                                   : "Methods A and B are incompatible: " + c.sentence);
    }
}
