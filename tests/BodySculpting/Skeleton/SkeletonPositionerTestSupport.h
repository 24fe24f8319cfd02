// Synthetic training data for the skeleton positioner tests: a scratch data
// folder that holds a training file of generated people (and is the
// application's data folder while the object lives), and skeletons of
// generated poses with chosen joints left to the positioner.
#pragma once

#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"
#include "BodySculpting/Training/SyntheticPoseGenerator.h"
#include "HLXVisionLib/Base/VString.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/TestSupport.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace bodytest {

// The build tree's data folder (the synthetic data files the build writes).
inline std::string built_data_folder()
{
    return kytest::data_dir();
}

// A scratch folder set as the data folder; the previous data folder comes
// back when the object dies.
class ScratchDataFolder
{
public:
    ScratchDataFolder() : saved(ZDataPath::inq_app_folder_path())
    {
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(dir.path()), true));
    }
    ~ScratchDataFolder() { ZDataPath::set_app_folder_path(saved); }
    ScratchDataFolder(const ScratchDataFolder&) = delete;
    ScratchDataFolder& operator=(const ScratchDataFolder&) = delete;

    std::string file(const std::string& name) const { return dir.file(name); }
    std::string path() const { return dir.path(); }
    // n generated people of the seed as the folder's "skeletons.bin".
    bool write_training_file(unsigned int n, std::uint64_t seed) const
    {
        BodySculpting::SyntheticPoseGenerator g(seed);
        const std::vector<BodySculpting::SyntheticPose> poses = g.generate(n);
        return BodySculpting::SkeletonPositionerBase::write_training_data(
            HLXVisionLib::VString(file("skeletons.bin").c_str()),
            BodySculpting::SyntheticPoseGenerator::inq_bodies(poses),
            BodySculpting::SyntheticPoseGenerator::inq_image_sizes(poses));
    }

private:
    kytest::ScratchDir dir;
    ZFileLocation saved;
};

// The pose as a skeleton with every joint pinned except those listed (by
// vertex data index); those keep their position but are not pinned.
inline BodySculpting::Skeleton skeleton_with_free_joints(const BodySculpting::SyntheticPose& pose,
                                                         const std::vector<unsigned int>& free_joints)
{
    BodySculpting::Skeleton s = BodySculpting::SkeletonInitialiser::make_skeleton_from_points(pose.points);
    for (unsigned int j : free_joints)
        s.set_vertex_pinned_flag(static_cast<int>(j), false);
    return s;
}

}  // namespace bodytest
