#include "tools/eye_trees/RealFaceList.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <fstream>
#include <sstream>

namespace EyeTrees {

bool RealFaceList::read(const std::string& path)
{
    faces.clear();
    std::ifstream in(path);
    if (!in) {
        VWarn("RealFaceList::read -- cannot read the face list\n");
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream fields(line);
        RealFace f;
        std::string use;
        if (!(fields >> f.picture >> f.package >> f.box.x >> f.box.y >> f.box.width >> f.box.height >> f.person >> use) ||
            !(f.box.width > 0 && f.box.height > 0) || (use != "train" && use != "test")) {
            VWarn("RealFaceList::read -- a line of the face list is not an entry\n");
            return false;
        }
        f.test = use == "test";
        faces.push_back(f);
    }
    return true;
}

std::string RealFaceList::s_path(const RealFace& face, const std::string& skimage_folder,
                                 const std::string& opencv_html_folder)
{
    if (face.package == "python3-skimage")
        return skimage_folder + "/" + face.picture;
    if (face.package == "opencv-doc")
        return opencv_html_folder + "/" + face.picture;
    return std::string();
}

}  // namespace EyeTrees
