#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <functional>

namespace HLXVisionLib {

// The XML file frame shared by the classifier and regressor families: a root
// element with the model's "type", its configuration element and, when it
// holds anything, its parameter element. Each family keeps its own element
// names and its own load warnings.
class VLearningXmlFrame {
public:
    struct Names {
        const char* root;    // "classifier" / "regressor"
        const char* config;  // "<root>_config"
        const char* params;  // "<root>_params"
    };
    struct LoadTexts {
        const char* no_document;
        const char* no_root;
        const char* no_type;
        const char* wrong_type;  // followed by the expected type
        const char* no_config;
        const char* no_params;
    };

    // Whether an element has no properties and no children (or is empty).
    static bool holds_nothing(const VXmlNode& node);

    static VXmlNode write(VXmlDoc& doc, const Names& names, const VString& type, const VXmlNode& config,
                          const VXmlNode& params);

    // Reads the frame at path for a model of the given type: the
    // configuration through read_config, then the parameters through
    // read_params; false, with the family's warning, on any missing part.
    static bool load(const VString& path, const Names& names, const LoadTexts& texts, const VString& type,
                     const std::function<bool(const VXmlNode&)>& read_config,
                     const std::function<bool(const VXmlNode&)>& read_params);
};

}  // namespace HLXVisionLib
