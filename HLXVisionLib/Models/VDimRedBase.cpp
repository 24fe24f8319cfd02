/*
 * Creates the concrete kinds by type name and supplies the defaults they inherit. save and load
 * own the file handling: they open the file, pass it to the virtual write and read, and turn a
 * VException into a warning and false, so a kind adds its own fields by overriding write and read
 * alone. The helpers at the end parse XML properties strictly and touch the caller's value only on
 * success.
 */
#include "HLXVisionLib/Models/VDimRedBase.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Models/VDimRedKMeans.h"
#include "HLXVisionLib/Models/VDimRedLDA.h"
#include "HLXVisionLib/Models/VDimRedPCA.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace HLXVisionLib {

VDimRedBase::VDimRedBase() = default;

VDimRedBase::~VDimRedBase() = default;

std::vector<VString> VDimRedBase::inq_object_types()
{
    return {VString("VDimRedKMeans"), VString("VDimRedLDA"), VString("VDimRedPCA")};
}

std::shared_ptr<VDimRedBase> VDimRedBase::new_instance(const VString& type)
{
    // The k-means kind names itself "KMeans" in the files it writes.
    const bool listed = type.inq_in_string_vector(inq_object_types()) || type == "KMeans";
    if (!listed) {
        VWarn("VDimRedBase:: new instance -- proposed type is not valid\n");
        return nullptr;
    }
    // Only listed names get this far, so whatever matches neither of the two tests below must be
    // VDimRedLDA. A kind added to inq_object_types needs its own test here, or it would come out
    // as that one.
    const VString lower = type.inq_lower_case();
    if (lower == "vdimredkmeans" || lower == "kmeans")
        return std::make_shared<VDimRedKMeans>();
    if (lower == "vdimredpca")
        return std::make_shared<VDimRedPCA>();
    // The discriminant kind with a principal-component step of 20.
    return std::make_shared<VDimRedLDA>(20u);
}

bool VDimRedBase::update_from_opt_parameters()
{
    // Without a registered parameter, or when its value cannot be read, output_dimensions keeps
    // its value and the result is still true.
    unsigned int n = 0;
    if (!opt_params.empty() && opt_params[0].inq_current_val(&n))
        output_dimensions = static_cast<int>(n);
    return true;
}

bool VDimRedBase::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    if (opt_params.size() < no_opt_params)
        opt_params.resize(no_opt_params);
    // Entry 0 is written unconditionally, so a kind that overrides inq_opt_no_params has to return
    // at least 1.
    opt_params[0].initialise("no_out_dim", 1, 200, 10, 10);
    return true;
}

VXmlNode VDimRedBase::write_params_to_xml(VXmlDoc& doc, VString)
{
    return VXmlNode(doc, "VDimRedBaseParams");
}

bool VDimRedBase::read_params_from_xml(const VXmlNode&)
{
    return true;
}

double VDimRedBase::train(const VArray& X, const VArray&)
{
    return train(X);
}

VArray VDimRedBase::reconstruct(const VArray&) const
{
    VWarn("Dimensionality Reduction::Reconstruct - Not implemented for this dimensionality reduction method");
    return VArray();
}

bool VDimRedBase::save(VString path)
{
    try {
        VFile file(path, VFile::WRITE);
        bool ok = write(file);
        // flush stands to the left of && so that it runs even after a failed write. Its result
        // counts too, because buffered bytes may fail to reach the disk only at this point.
        ok = file.flush() && ok;
        file.close();
        if (!ok)
            VWarn("VDimRedBase::save -- could not write the whole file\n");
        return ok;
    } catch (const VException& e) {
        VWarn("VDimRedBase::save -- %s\n", e.what());
        return false;
    }
}

bool VDimRedBase::load(VString path)
{
    try {
        VFile file(path, VFile::READ);
        const bool ok = read(file);
        file.close();
        if (!ok)
            VWarn("VDimRedBase::load -- the file is damaged or too short\n");
        return ok;
    } catch (const VException& e) {
        VWarn("VDimRedBase::load -- %s\n", e.what());
        return false;
    }
}

bool VDimRedBase::write(VFile& file)
{
    return file.write(input_dimensions) && file.write(output_dimensions);
}

bool VDimRedBase::read(VFile& file)
{
    // Both values go to locals first: a file that ends after the first integer changes neither
    // dimension.
    int in = 0, out = 0;
    if (!file.read(&in) || !file.read(&out))
        return false;
    input_dimensions = in;
    output_dimensions = out;
    return true;
}

namespace VDimRedFunctions {

bool read_int(const VXmlNode& node, const char* name, long long* value)
{
    VString text;
    if (!node.inq_field_exists(name) || !node.inq_prop_val(name, &text))
        return false;
    const std::string s = text.to_std_string();
    if (s.empty())
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // reject a good number. The end pointer rejects text without digits and trailing characters:
    // "12" passes, "12px" and "12 " do not.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || end == s.c_str() || *end != '\0')
        return false;
    *value = v;
    return true;
}

bool read_flag(const VXmlNode& node, const char* name, bool* value)
{
    VString text;
    if (!node.inq_field_exists(name) || !node.inq_prop_val(name, &text))
        return false;
    const VString lower = text.inq_lower_case();
    if (lower == "true") {
        *value = true;
        return true;
    }
    if (lower == "false") {
        *value = false;
        return true;
    }
    // Any other text has to be a whole number: "0" gives false, "2" gives true, and "yes" fails
    // and leaves the value alone.
    long long v = 0;
    if (!read_int(node, name, &v))
        return false;
    *value = v != 0;
    return true;
}

}  // namespace VDimRedFunctions

}  // namespace HLXVisionLib
