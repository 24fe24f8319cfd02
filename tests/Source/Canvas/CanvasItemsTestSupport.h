// The canvas items as the window holds them: a main controller over a
// scratch settings store, with its modes, and the six canvas items under a
// root item (or a Qt Quick window's content item), found and initialised by
// the controller as at start-up. Pictures are opened as the session's
// project.
#pragma once

#include "tests/Source/Application/SettingsTestSupport.h"

#include "BodySculpting/Project/BodyModelProject.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasController.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyImageCanvas.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "Source/Session/KYBodySession.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace canvasitems {

// A w x h picture: a diagonal colour ramp, opaque.
inline HLXVisionLib::VImage ramp_picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 255) / std::max(1, w - 1), (y * 255) / std::max(1, h - 1), 128));
    return HLXVisionLib::VImage(img);
}

struct Items {
    // Items of the given sizes under root (a new root item when null).
    explicit Items(QQuickItem* root_item = nullptr, QSizeF canvas = QSizeF(400, 300),
                   QSizeF navigator_size = QSizeF(160, 120))
    {
        main = std::make_unique<KYBodyMain>(new KYBodySettings(), nullptr, HLXVisionLib::VString(), false);
        main->create_modes();
        if (!root_item) {
            own_root = std::make_unique<QQuickItem>();
            root_item = own_root.get();
        }
        root = root_item;
        left_image = make<KYBodyImageCanvas>("left_image_canvas", canvas, QPointF(0, 0));
        left = make<KYBodyCanvas>("left_canvas", canvas, QPointF(0, 0));
        right_image = make<KYBodyImageCanvas>("right_image_canvas", canvas, QPointF(canvas.width(), 0));
        right = make<KYBodyCanvas>("right_canvas", canvas, QPointF(canvas.width(), 0));
        navigator_image = make<KYBodyImageCanvas>("navigator_image_canvas", navigator_size,
                                                  QPointF(0, canvas.height()));
        navigator = make<KYBodyCanvas>("navigator_canvas", navigator_size, QPointF(0, canvas.height()));
        main->init_qml_connections(root);
    }
    ~Items()
    {
        // The controller ends its modes on the items, which go after it.
        main.reset();
        delete left, delete right, delete navigator;
        delete left_image, delete right_image, delete navigator_image;
        own_root.reset();
    }
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;

    template <typename T> T* make(const char* name, QSizeF size, QPointF at)
    {
        T* item = new T(root);
        item->setObjectName(name);
        item->setPosition(at);
        item->setSize(size);
        return item;
    }

    // The picture becomes the open document; the markup and navigator
    // modes begin on their canvases, which show the whole picture. A view
    // change the mode started on entry is run to its end first (with what
    // it held back), so that it does not overwrite views set afterwards.
    void open(const HLXVisionLib::VImage& picture, const char* right_mode = "MARKUP_SKELETON")
    {
        main->inq_session()->set_project(std::make_unique<BodySculpting::BodyModelProject>(picture));
        main->goto_navigator_mode("NAVIGATOR");
        main->goto_right_mode(right_mode, true);
        views()->end_animation();
        views()->set_to_picture();
    }

    KYBodyCanvasViewManager* views() const { return main->inq_view_manager(); }
    static HLXVisionLib::VRect view(KYBodyCanvas* item) { return item->inq_canvas()->inq_view_rect(); }

    kytest::ScratchSettings settings;
    std::unique_ptr<KYBodyMain> main;
    std::unique_ptr<QQuickItem> own_root;
    QQuickItem* root = nullptr;
    KYBodyCanvas* left = nullptr;
    KYBodyCanvas* right = nullptr;
    KYBodyCanvas* navigator = nullptr;
    KYBodyImageCanvas* left_image = nullptr;
    KYBodyImageCanvas* right_image = nullptr;
    KYBodyImageCanvas* navigator_image = nullptr;
};

}  // namespace canvasitems
