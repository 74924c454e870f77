/*
 * Writes an alignment as XML and reads it back from a parsed document. saveToXml emits the
 * elements in the order that timeAlignSaxDoc insists on, and saveXmlFile wraps it with opening the
 * file, the root element and closing. loadFromXml looks children up by name and hands their
 * attributes to a TimeAlignXmlFiller, the same class that the SAX reader feeds, so both ways of
 * reading share one set of rules for the values. The order of its calls on the filler matters,
 * since each step builds on what the earlier ones stored.
 */
#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/time_align.hpp"
#include "ms1/time_align/sax_document.hpp"
#include "ms1/time_align/tables.hpp"
#include "ms1/time_align/xml_filler.hpp"
#include "xml/helper.hpp"

#include <string>

namespace zentavo {

namespace {

using kestrix_internal::TimeAlignAttributes;
using kestrix_internal::TimeAlignXmlFiller;
using kestrix_internal::toInt32;
using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;
using kestrix_internal::zv_XmlWriter;
using Body = zv_ms1quant_time_align_body;

constexpr int kXmlPrecision = 7;
constexpr const char* kVersion = "1";

/// The attributes of an element of a parsed document.
class ElementAttributes : public TimeAlignAttributes {
public:
    ElementAttributes(zv_XMLHelper& xml, const zv_XMLElement& element)
        : xml_(xml), element_(element) {}

    // Numbers and text are asked for as required attributes and the boolean below as an optional
    // one that defaults to false, in step with EventAttributes.
    std::int32_t getInt(const char* name) override {
        return xml_.getAttributeInt(element_, name, true, 0);
    }
    double getDouble(const char* name) override {
        return xml_.getAttributeDoubleExact(element_, name, true, 0.0);
    }
    bool getOptionalBool(const char* name) override {
        return xml_.getAttributeBool(element_, name, false, false);
    }
    std::string getText(const char* name) override {
        return xml_.getAttributeString(element_, name, true);
    }

private:
    zv_XMLHelper& xml_;
    // Held by value, so that a temporary such as the result of getChildElement in loadFromXml can
    // be passed in.
    zv_XMLElement element_;
};

/// The row of a table, if the table has it.
const std::vector<double>* rowOf(const Body::ShiftTable& table, std::size_t p, std::size_t b) {
    // The tables can differ in size, so an index taken from one is checked here before it is used
    // on another.
    return p < table.size() && b < table[p].size() ? &table[p][b] : nullptr;
}

} // namespace

bool Body::saveToXml(zv_XmlWriter& xml, const zv_XMLElement& parent) const {
    // Shifts back from the consensus are written whenever there are any, computed or loaded.
    const bool fromConsensus =
        (flags & FLAG_FROM_CONSENSUS_SHIFTS) != 0 || !shiftsFromConsensus.empty();
    const bool averageWidths = (flags & FLAG_AVERAGE_FEATURE_WIDTHS) != 0;

    const zv_XMLElement parameters = xml.createChildElement(parent, "parameters");
    xml.setValueInt(parameters, "binSize", binSize, true);
    xml.setValueInt(parameters, "algorithmVersion", algorithmVersion, true);
    // An empty name is written as "Unknown", so the file does not tell the two apart.
    xml.setValue(parameters, "algorithm", algorithmName.empty() ? "Unknown" : algorithmName, true);
    xml.setValueInt(parameters, "numRawFiles", numRawFiles, true);
    xml.setValueBool(parameters, "usingAverageFeatureWidths", averageWidths, true);
    xml.setValueBool(parameters, "includeFromConsensusShifts", fromConsensus, true);

    for (std::size_t i = 0; i < subProjectToFraction.size(); ++i) {
        const zv_XMLElement rawfile = xml.createChildElement(parent, "rawfile");
        // Raw files count from 1 in the file and from 0 in the vectors, here and in "shifts"
        // below.
        xml.setValueInt(rawfile, "index", toInt32(i + 1), true);
        xml.setValueInt(rawfile, "fraction", subProjectToFraction[i], true);
        if (averageWidths) {
            // A producer may have given fewer widths than raw files.
            const double width = i < averageFeatureWidths.size() ? averageFeatureWidths[i] : 0.0;
            xml.setValueDoubleExact(rawfile, "averageXicWidth", width, true, kXmlPrecision);
        }
    }
    // Limits are stored per fraction, not per raw file, so the fraction number goes along as the
    // key.
    for (const auto& [fraction, limits] : combinedLimits)
        limits.body().saveToXml(xml, xml.createChildElement(parent, "limits"), fraction);
    for (std::size_t i = 0; i < evaluation.size(); ++i) {
        const zv_XMLElement element = xml.createChildElement(parent, "evaluation");
        xml.setValueInt(element, "index", toInt32(i + 1), true);
        const Evaluation& record = evaluation[i];
        xml.setValueDoubleExact(element, "meanErrorsRaw", record.meanErrorsRaw, true,
                                kXmlPrecision);
        xml.setValueDoubleExact(element, "meanErrorsAligned", record.meanErrorsAligned, true,
                                kXmlPrecision);
        xml.setValueDoubleExact(element, "stddevErrorsRaw", record.stddevErrorsRaw, true,
                                kXmlPrecision);
        xml.setValueDoubleExact(element, "stddevErrorsAligned", record.stddevErrorsAligned, true,
                                kXmlPrecision);
        xml.setValueDoubleExact(element, "pearsonCoefficientRaw", record.pearsonCoefficientRaw,
                                true, kXmlPrecision);
        xml.setValueDoubleExact(element, "pearsonCoefficientAligned",
                                record.pearsonCoefficientAligned, true, kXmlPrecision);
    }

    // Writes a row sparsely: {0, 0.5, 0, -0.25} gives points at rt 1 and rt 3 only. A reader
    // therefore has to take a grid point that is not listed as zero.
    const auto writeGrid = [&](const zv_XMLElement& shifts, const char* name,
                               const std::vector<double>& row, std::int64_t lastPoint) {
        // The index is compared as a signed number, so a negative lastPoint writes nothing instead
        // of wrapping to a huge bound. lastPoint itself is included.
        for (std::size_t t = 0; t < row.size() && std::int64_t(t) <= lastPoint; ++t) {
            if (row[t] == 0.0)
                continue;
            const zv_XMLElement point = xml.createChildElement(shifts, name);
            xml.setValueInt(point, "rt", toInt32(t), true);
            xml.setValueDoubleExact(point, "v", row[t], true, kXmlPrecision);
        }
    };
    for (std::size_t p = 0; p < shiftsToConsensus.size(); ++p) {
        // A raw file beyond the end of subProjectToFraction is treated as belonging to fraction 0.
        const std::int32_t fraction = p < subProjectToFraction.size() ? subProjectToFraction[p] : 0;
        const zv_ms1quant_time_align_limits limits = getCombinedLimits(fraction);
        for (std::size_t b = 0; b < shiftsToConsensus[p].size(); ++b) {
            // Each row gets its element even when all its shifts are zero and it has no children.
            const zv_XMLElement shifts = xml.createChildElement(parent, "shifts");
            xml.setValueInt(shifts, "rawfile", toInt32(p + 1), true);
            // The file holds the absolute bin number and the tables start at the fraction's lowest
            // bin: with a lowest bin of 12, row 3 is written as bin 15.
            xml.setValueInt(shifts, "bin", toInt32(b + limits.getCombinedMinBinNum()), true);
            // INT64_MAX means no cut, so this row is written to its full length, while the row
            // back from the consensus stops at the greatest RT of the limits.
            writeGrid(shifts, "shift", shiftsToConsensus[p][b], INT64_MAX);
            if (fromConsensus) {
                // The flag can be set while the table is empty or shorter than shiftsToConsensus;
                // such rows are left out.
                if (const auto* row = rowOf(shiftsFromConsensus, p, b))
                    writeGrid(shifts, "shiftFrom", *row, limits.getCombinedMaxRT());
            }
            if (p < featureWidths.size() && b < featureWidths[p].size()) {
                for (const auto& [rt, width] : featureWidths[p][b]) {
                    const zv_XMLElement element = xml.createChildElement(shifts, "featureWidth");
                    xml.setValueDoubleExact(element, "rt", rt, true, kXmlPrecision);
                    xml.setValueDoubleExact(element, "width", width, true, kXmlPrecision);
                }
            }
        }
    }
    return true;
}

bool Body::loadFromXml(zv_XMLHelper& xml, const zv_XMLElement& element, const std::string& prefix) {
    // The prefix is put straight before each local name, so it has to bring its own colon if the
    // names need one.
    const auto name = [&](const char* local) { return prefix + local; };
    const auto children = [&](const zv_XMLElement& parent, const char* local) {
        return xml.getChildElements(parent, name(local).c_str());
    };
    TimeAlignXmlFiller filler(*this);
    // Parameters come first: the flags tested further down and the number of raw files belong to
    // what they describe.
    ElementAttributes parameters(xml, xml.getChildElement(element, name("parameters").c_str()));
    filler.parameters(parameters);
    for (const auto& child : children(element, "rawfile")) {
        ElementAttributes attributes(xml, child);
        filler.rawfile(attributes);
    }
    // All raw files have been read by now, so one direct call is enough, where the SAX reader has
    // to work out when they end.
    filler.setUpFractions();
    for (const auto& child : children(element, "limits")) {
        ElementAttributes attributes(xml, child);
        filler.limits(attributes);
    }
    for (const auto& child : children(element, "evaluation")) {
        ElementAttributes attributes(xml, child);
        filler.evaluation(attributes);
    }
    // Allocation has to wait for the limits, which give the tables their shape, and come before
    // the first shift is stored.
    filler.allocateArrays();
    for (const auto& shifts : children(element, "shifts")) {
        ElementAttributes attributes(xml, shifts);
        // When the filler turns the row down, its children are passed over, as they would have no
        // row to go to.
        if (!filler.beginShifts(attributes))
            continue;
        for (const auto& child : children(shifts, "shift")) {
            ElementAttributes point(xml, child);
            filler.shift(point, false);
        }
        if (flags & FLAG_FROM_CONSENSUS_SHIFTS) {
            for (const auto& child : children(shifts, "shiftFrom")) {
                ElementAttributes point(xml, child);
                filler.shift(point, true);
            }
        }
        for (const auto& child : children(shifts, "featureWidth")) {
            ElementAttributes width(xml, child);
            filler.featureWidth(width);
        }
    }
    return true;
}

bool zv_ms1quant_time_align::saveXmlFile(const std::string& fileName,
                                         const std::string& /*schemaDirectory*/) const {
    zv_XMLHelper xml(body().errors.get());
    if (!xml.openOutputFile(fileName)) {
        body().errors->setError(zv_errs::ERR_KTX_XML_FAILEDSAVE, fileName);
        return false;
    }
    const std::string uri = kestrix_internal::timeAlignNamespace();
    // A schema location is a pair of namespace and file separated by a blank; the file is named
    // without a directory.
    const std::string location = uri + " " + kestrix_internal::kTimeAlignSchemaFile;
    const zv_XMLElement root = xml.createRootElementNS("timeAlignment", uri.c_str(), "",
                                                       location.c_str(), kVersion, kVersion);
    // A failure after the file was opened goes through abandonOutputFile, not closeOutputFile, so
    // a partial document is not finished as if it were whole.
    if (!xml.isValid() || !body().saveToXml(xml, root)) {
        xml.abandonOutputFile();
        return false;
    }
    xml.closeOutputFile();
    // Asked again after closing, so that the result covers closing as well as writing.
    return xml.isValid();
}

} // namespace zentavo
