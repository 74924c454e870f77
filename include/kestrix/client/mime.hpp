#pragma once

#include <string>
#include <vector>

namespace zentavo {

/// One field of a multipart form: a plain value, or a file.
class zv_http_client_mime_item {
public:
    zv_http_client_mime_item() = default;
    zv_http_client_mime_item(const std::string& name, const std::string& value);

    /// A file part. `value` is usually empty, and the file's bytes are sent in its place.
    zv_http_client_mime_item(const std::string& name, const std::string& value,
                             const std::string& filename, const std::string& contentType);

    std::string name() const { return name_; }
    std::string value() const { return value_; }
    bool hasFilename() const { return hasFilename_; }
    std::string filename() const { return filename_; }
    std::string contentType() const { return contentType_; }

    void setName(const std::string& name) { name_ = name; }

    /// Makes this a plain part. The content type is kept, but no longer sent.
    void setValue(const std::string& value);
    void setValueWithFilename(const std::string& value, const std::string& filename,
                              const std::string& contentType);

private:
    std::string name_;
    std::string value_;
    bool hasFilename_ = false;
    std::string filename_;
    std::string contentType_;
};

/// Builds the text of a multipart form, such as the input of a search. It reads no file: a file is
/// sent between two texts made here.
///
///     zv_http_client_mime form;
///     form.append("DB", "Proteins");
///     form.appendFile("FILE", "peaks.mgf", "text/plain", "");
///     headers = zv_http_client_mime::formatHeader(boundary, zv_http_client_mime::CT_FORMDATA);
///     prefix = form.format(boundary, zv_http_client_mime::CONTENT_CONTINUES);
///     suffix = zv_http_client_mime().format(boundary, zv_http_client_mime::CONTENT_TERMINATES);
///
/// Parts are numbered from 1. For a part that does not exist, a getter gives empty text or false
/// and a change does nothing.
class zv_http_client_mime {
public:
    enum Continuation : int {
        CONTENT_CONTINUES = 0,  ///< More of the body follows.
        CONTENT_TERMINATES = 1, ///< The text ends with the form's closing line.
    };

    enum ContentType : int { CT_MIXED = 0, CT_FORMDATA = 1 };

    zv_http_client_mime() = default;
    zv_http_client_mime(const zv_http_client_mime&) = default;
    zv_http_client_mime& operator=(const zv_http_client_mime&) = default;
    virtual ~zv_http_client_mime() = default;

    void append(const std::string& name, const std::string& value);
    void appendFile(const std::string& name, const std::string& filename,
                    const std::string& contentType, const std::string& value);
    void erase(int position);

    int getCount() const { return static_cast<int>(items_.size()); }
    std::string getName(int position) const;
    std::string getValue(int position) const;
    std::string getFilename(int position) const;
    bool hasFilename(int position) const;

    void setValue(int position, const std::string& value);
    void setValueWithFilename(int position, const std::string& value, const std::string& filename,
                              const std::string& contentType);

    /// The parts, each after a line with `boundary`, a text that must occur in no value or file.
    /// Values are written as they are. In names and file names CR, LF and the double quote are
    /// percent-encoded, as a web browser does it.
    std::string format(const std::string& boundary, Continuation continuation) const;

    /// The Content-Type header that goes with such a body, without a line end.
    static std::string formatHeader(const std::string& boundary, ContentType type);

    // Second names.
    int count() const { return getCount(); }
    std::string name(int position) const { return getName(position); }
    std::string value(int position) const { return getValue(position); }
    std::string filename(int position) const { return getFilename(position); }

private:
    bool exists(int position) const { return position >= 1 && position <= getCount(); }

    std::vector<zv_http_client_mime_item> items_;
};

} // namespace zentavo
