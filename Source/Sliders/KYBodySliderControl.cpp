/*
 * Forwards a slider's name, value and disabled flag as a Qt signal, silently dropping the change
 * when the main controller, its signals object or a slider of that name is absent.
 */
#include "Source/Sliders/KYBodySliderControl.h"

#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Sliders/KYBodySliderBase.h"

#include <QString>

KYBodySliderControl::KYBodySliderControl(KYBodyMain* main_controller) : main(main_controller) {}

void KYBodySliderControl::slider_changed(const HLXVisionLib::VString& name, double value, bool disabled)
{
    if (main == nullptr || main->inq_signals() == nullptr || inq_slider(name) == nullptr)
        return;
    emit main->inq_signals()->setSlider(QString::fromStdString(name.to_std_string()), value, disabled);
}
