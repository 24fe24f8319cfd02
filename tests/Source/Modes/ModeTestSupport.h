// Helpers of the mode and controller tests: a controller on a scratch
// settings store, the six canvas items of the main window built without
// QML (object names as the window gives them) and a project on a small
// picture, and a recorder of the warnings the library prints.
#pragma once

#include "BodySculpting/Project/BodyModelProject.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyImageCanvas.h"
#include "Source/Session/KYBodySession.h"
#include "tests/Source/Application/SettingsTestSupport.h"

#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace modetest {

// The arguments of every emission of one signal, in order.
template <typename... Args>
struct Spy : QObject
{
    std::vector<std::tuple<std::decay_t<Args>...>> calls;
    int count() const { return static_cast<int>(calls.size()); }
};

template <typename Sender, typename Owner, typename... Args>
std::unique_ptr<Spy<Args...>> spy(Sender* sender, void (Owner::*signal)(Args...))
{
    auto log = std::make_unique<Spy<Args...>>();
    auto* raw = log.get();
    QObject::connect(sender, signal, raw, [raw](Args... args) { raw->calls.emplace_back(args...); });
    return log;
}

// Every Qt message while it lives (the library's warnings and printed
// lines arrive as debug messages).
class WarningRecorder
{
public:
    WarningRecorder()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&WarningRecorder::handler);
    }
    ~WarningRecorder()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    WarningRecorder(const WarningRecorder&) = delete;
    WarningRecorder& operator=(const WarningRecorder&) = delete;

    // Messages containing the text.
    int count(const QString& text) const { return messages.filter(text).size(); }

    QStringList messages;

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (s_current)
            s_current->messages << text;
    }
    static inline WarningRecorder* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// The window's canvas items under one root, sized as a small window.
struct CanvasItems
{
    QQuickItem root;
    KYBodyImageCanvas* left_image = nullptr;
    KYBodyImageCanvas* right_image = nullptr;
    KYBodyImageCanvas* navigator_image = nullptr;
    KYBodyCanvas* left = nullptr;
    KYBodyCanvas* right = nullptr;
    KYBodyCanvas* navigator = nullptr;

    CanvasItems()
    {
        left_image = image_item("left_image_canvas", 320, 240);
        right_image = image_item("right_image_canvas", 320, 240);
        navigator_image = image_item("navigator_image_canvas", 160, 120);
        left = canvas_item("left_canvas", 320, 240);
        right = canvas_item("right_canvas", 320, 240);
        navigator = canvas_item("navigator_canvas", 160, 120);
    }

private:
    KYBodyImageCanvas* image_item(const char* name, double w, double h)
    {
        auto* item = new KYBodyImageCanvas(&root);
        item->setObjectName(QString::fromLatin1(name));
        item->setSize(QSizeF(w, h));
        return item;
    }
    KYBodyCanvas* canvas_item(const char* name, double w, double h)
    {
        auto* item = new KYBodyCanvas(&root);
        item->setObjectName(QString::fromLatin1(name));
        item->setSize(QSizeF(w, h));
        return item;
    }
};

// A controller on a scratch store, without analytics or a start-up file.
struct MainFixture
{
    kytest::ScratchSettings store;
    std::unique_ptr<KYBodyMain> main;

    MainFixture() : main(std::make_unique<KYBodyMain>(new KYBodySettings(), nullptr, HLXVisionLib::VString(), false))
    {
    }

    // The items connected as the splash screen connects the window's.
    std::unique_ptr<CanvasItems> connect_items()
    {
        auto items = std::make_unique<CanvasItems>();
        main->init_qml_connections(&items->root);
        return items;
    }

    // A project on a w x h picture of horizontal grey stripes.
    void open_picture(int w = 400, int h = 300)
    {
        cv::Mat picture(h, w, CV_8UC3);
        for (int y = 0; y < h; ++y)
            picture.row(y).setTo(cv::Scalar(40 + (y * 3) % 200, 60, 90));
        main->inq_session()->set_project(
            std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VImage(picture, false)));
    }
};

}  // namespace modetest
