/*
 * Parses the face list into faces, one whitespace-separated entry per line, and maps an entry's
 * package to the folder its picture lies in. read does the line and hands the optional last field
 * to s_read_pupils; either one refusing ends the reading at that line. s_path works on an entry
 * alone and does not check that the picture exists.
 */
#include "tools/eye_trees/RealFaceList.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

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
        // Counting \r as blank lets empty lines with Windows line ends be skipped, and a comment
        // may be indented.
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::istringstream fields(line);
        RealFace f;
        std::string use;
        if (!(fields >> f.picture >> f.package >> f.box.x >> f.box.y >> f.box.width >> f.box.height >> f.person >> use) ||
            !(f.box.width > 0 && f.box.height > 0) || (use != "train" && use != "train-eyes" && use != "test")) {
            VWarn("RealFaceList::read -- a line of the face list is not an entry\n");
            return false;
        }
        f.test = use == "test";
        // Both "train-eyes" and "test" leave orientation false; test tells those two apart.
        f.orientation = use == "train";
        std::string pupils;
        // Without a ninth field the extraction fails, s_read_pupils is not called and both pupils
        // stay s_measured_pupil.
        if (fields >> pupils && !s_read_pupils(pupils, f.pupils)) {
            VWarn("RealFaceList::read -- a face's pupils are not \"pupils=<ratio, - or ?>,<ratio, - or ?>\"\n");
            return false;
        }
        faces.push_back(f);
    }
    return true;
}

bool RealFaceList::s_read_pupils(const std::string& field, double pupils[2])
{
    const std::string key = "pupils=";
    if (field.compare(0, key.size(), key) != 0)
        return false;
    const std::string values = field.substr(key.size());
    const std::size_t comma = values.find(',');
    if (comma == std::string::npos)
        return false;
    // The split is at the first comma, so "0.4,0.5,0.3" leaves "0.5,0.3" as second part, which
    // fails below because stod stops after three characters.
    const std::string parts[2] = {values.substr(0, comma), values.substr(comma + 1)};
    for (int k = 0; k < 2; ++k) {
        if (parts[k] == "-") {
            pupils[k] = RealFace::s_no_pupil;
        } else if (parts[k] == "?") {
            pupils[k] = RealFace::s_measured_pupil;
        } else {
            std::size_t used = 0;
            double v = 0;
            try {
                v = std::stod(parts[k], &used);
            } catch (const std::exception&) {
                // stod throws when there is no number or it is out of range; both make the field
                // invalid. pupils[0] may already be written by then, so the array is meaningful
                // only when true is returned.
                return false;
            }
            // A pupil lies inside its iris.
            if (used != parts[k].size() || !(v > 0 && v < 1))
                return false;
            pupils[k] = v;
        }
    }
    return true;
}

std::string RealFaceList::s_path(const RealFace& face, const std::string& skimage_folder,
                                 const std::string& opencv_html_folder, const std::string& dlib_examples_folder)
{
    if (face.package == "python3-skimage")
        return skimage_folder + "/" + face.picture;
    if (face.package == "opencv-doc")
        return opencv_html_folder + "/" + face.picture;
    if (face.package == "libdlib19.1")
        return dlib_examples_folder + "/" + face.picture;
    return std::string();
}

}  // namespace EyeTrees
