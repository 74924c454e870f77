#pragma once

#include "kestrix/logging/error_list.hpp"
#include "xml/helper.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>

namespace kestrix_test {

/// A document built in memory under a root element of the given name, saved as text and parsed
/// again, as a reader would meet it. Each parse has a helper of its own, since a failed reading
/// leaves a helper invalid.
class ReparsedXml : public testing::Test {
protected:
    struct Reader {
        zentavo::zv_errs errors;
        kestrix_internal::zv_XMLHelper xml{&errors};
    };

    explicit ReparsedXml(std::string root) : root_(std::move(root)) {}

    void SetUp() override { element = writer.createRootElement(root_.c_str(), nullptr); }

    /// The helper of the latest parse.
    kestrix_internal::zv_XMLHelper& reader() { return readers.back().xml; }

    kestrix_internal::zv_XMLElement reparse(const std::string& text) {
        readers.emplace_back();
        EXPECT_TRUE(reader().parseBufferNoSchema(root_.c_str(), text.data(), text.size()));
        return reader().getRootElement();
    }
    /// Parses what the writer holds, which `saved` keeps.
    kestrix_internal::zv_XMLElement reparse() {
        EXPECT_EQ(writer.saveToString(root_.c_str(), saved), "");
        return reparse(saved);
    }

    zentavo::zv_errs writerErrors;
    kestrix_internal::zv_XMLHelper writer{&writerErrors};
    std::deque<Reader> readers;
    kestrix_internal::zv_XMLElement element;
    std::string saved;

private:
    std::string root_;
};

} // namespace kestrix_test
