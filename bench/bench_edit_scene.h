// The edit sections' benchmark scene: the main controller on a scratch
// settings store, connected to the six canvas items the interface would give
// it, and a 6000 x 4000 photograph as the open document, with the test
// body's standing figure six times its size as its one person.
#pragma once

#include "BodySculpting/Project/BodyModelProject.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyImageCanvas.h"
#include "Source/Session/KYBodySession.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"

#include <QQuickItem>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>

namespace benchedit {

constexpr int picture_w = 6000, picture_h = 4000;

struct EditScene {
    QTemporaryDir settings_folder;
    std::unique_ptr<QQuickItem> root;
    std::unique_ptr<KYBodyMain> main;

    // The controller made on the scratch settings and connected to canvas
    // items of the given size.
    explicit EditScene(QSizeF canvas_size)
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_folder.path());
        QSettings::setDefaultFormat(QSettings::NativeFormat);
        main = std::make_unique<KYBodyMain>(new KYBodySettings(), nullptr, HLXVisionLib::VString(), false);
        root = std::make_unique<QQuickItem>();
        for (const char* name : {"left_image_canvas", "right_image_canvas", "navigator_image_canvas"})
            add_item<KYBodyImageCanvas>(name, canvas_size);
        for (const char* name : {"left_canvas", "right_canvas", "navigator_canvas"})
            add_item<KYBodyCanvas>(name, canvas_size);
        main->init_qml_connections(root.get());
    }

    // The picture as the open document, with no person.
    void open_picture(const cv::Mat& picture)
    {
        main->inq_session()->set_project(
            std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VImage(picture, true)));
    }

    // The picture as the open document with the standing figure, six times
    // its size, `left` pixels from its left edge, as the current person;
    // swap_channels as VImage takes it.
    void open_picture_with_person(const cv::Mat& picture, double left, bool swap_channels = true)
    {
        auto project =
            std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VImage(picture, swap_channels));
        auto person = bodytest::standing_model_at(left, 6.0);
        project->add_new_body(person.get());
        project->initialise_warped_body_models(false);
        main->inq_session()->set_project(std::move(project));
        main->inq_session()->set_current_body_index(0);
    }

    // The named section opened on the right and its canvas rendered; null
    // where the section did not open as a `Mode`.
    template <typename Mode>
    Mode* enter_right_mode(const char* name)
    {
        main->goto_right_mode(QString::fromLatin1(name), true);
        main->new_canvas_image(main->inq_right_canvas(), HLXVisionLib::VRect());
        return qobject_cast<Mode*>(main->inq_right_mode());
    }

private:
    template <typename T>
    void add_item(const char* name, QSizeF size)
    {
        T* made = new T(root.get());
        made->setObjectName(QLatin1String(name));
        made->setSize(size);
    }
};

// A photograph of the scene's size: uniform noise between 30 and 220 in each
// channel, blurred by a Gaussian of the given sigma where it is positive.
inline cv::Mat noise_picture(double blur_sigma)
{
    cv::Mat picture(picture_h, picture_w, CV_8UC3);
    cv::randu(picture, cv::Scalar(30, 30, 30), cv::Scalar(220, 220, 220));
    if (blur_sigma > 0.0)
        cv::GaussianBlur(picture, picture, cv::Size(0, 0), blur_sigma);
    return picture;
}

}  // namespace benchedit
