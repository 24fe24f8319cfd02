// KeypointHeatmapComputer: a pose network for the heat-map computer built
// from the pretrained keypoint networks: it finds the people of the picture
// (PersonPoseEstimator) and draws their joints as part maps and their
// person mask as the mask map (PoseHeatmapRenderer). It computes only those
// two outputs: no curve, polygon or priority maps, so the body fit takes its
// own branches for them. Only the networks the asked outputs need are run
// (the mask alone needs no EfficientPose). One caller at a time.
#pragma once

#include "BodySculpting/Estimation/HeatMapNetworkInterface.h"
#include "BodySculpting/Estimation/PersonPose.h"
#include "BodySculpting/Estimation/PersonPoseEstimator.h"
#include "HLXVisionLib/Base/VString.h"

#include <memory>
#include <string>
#include <vector>

namespace BodySculpting {

class KeypointHeatmapComputer : public HeatMapNetworkInterface
{
public:
    // Loads the networks of the data folder's pose networks; throws
    // std::runtime_error "Failed to load compute graph at" with the path when
    // one is missing or does not match the manifest.
    explicit KeypointHeatmapComputer(const HLXVisionLib::VString& data_folder);
    ~KeypointHeatmapComputer() override;

    // Whether the data folder holds the networks, each matching the manifest.
    static bool inq_installed(const HLXVisionLib::VString& data_folder);

    // The picture comes mean-subtracted as the heat-map computer hands it:
    // the means are added back and the values rounded to 8 bits (layer 0
    // red). An output name other than the part and mask maps, or a picture
    // that is not three layers of pixels, throws std::runtime_error naming
    // it and keeps the previous outputs.
    void preprocess_image_and_run(const HLXVisionLib::VArrayF& image,
                                  const std::vector<std::string>& output_names) override;
    HLXVisionLib::VArray inq_output(unsigned index) const override;
    bool inq_has_output(const std::string& name) const override;
    // All three networks run once on a black input (a picture without people
    // reaches MoveNet alone).
    void warm_up() override;

    // People already found, in the coming picture's pixels: the next run
    // that draws part maps draws them in place of running the networks on
    // that picture (a mask asked for with them still comes from the
    // networks), and uses them up.
    void set_given_people(std::vector<PersonPose> given);
    bool inq_has_given_people() const { return has_given; }
    void clear_given_people();

    // The people of the last run that drew part maps.
    const std::vector<PersonPose>& inq_people() const { return people; }
    const PersonPoseEstimator& inq_estimator() const { return *estimator; }

private:
    std::unique_ptr<PersonPoseEstimator> estimator;
    std::vector<HLXVisionLib::VArray> outputs;
    std::vector<PersonPose> people;
    std::vector<PersonPose> given_people;
    bool has_given = false;
};

}  // namespace BodySculpting
