#include "HLXFaceLib/Detection/VFaceResult.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

using namespace HLXVisionLib;

namespace HLXFaceLib {

namespace {

// The stored reals in their order in both forms.
double* real_slot(VFaceResult& r, int i)
{
    double* slots[VFaceResult::no_real_slots] = {&r.detector_roll, &r.spare_real, &r.detector_yaw,
                                                 &r.face_width,    &r.mean_roll,  &r.mean_yaw};
    return slots[i];
}

int* int_slot(VFaceResult& r, int i)
{
    return i == 0 ? &r.first_int : i == 1 ? &r.yaw_model : &r.spare_ints[i - 2];
}

bool slot_ok(int i, int n, const char* method)
{
    if (i >= 0 && i < n)
        return true;
    VWarn("VFaceResult::%s -- slot index %d is out of range\n", method, i);
    return false;
}

}  // namespace

int VFaceResult::inq_int_slot(int i) const
{
    if (!slot_ok(i, no_int_slots, "inq_int_slot"))
        return 0;
    return *int_slot(const_cast<VFaceResult&>(*this), i);
}

void VFaceResult::set_int_slot(int i, int value)
{
    if (slot_ok(i, no_int_slots, "set_int_slot"))
        *int_slot(*this, i) = value;
}

double VFaceResult::inq_real_slot(int i) const
{
    if (!slot_ok(i, no_real_slots, "inq_real_slot"))
        return 0.0;
    return *real_slot(const_cast<VFaceResult&>(*this), i);
}

void VFaceResult::set_real_slot(int i, double value)
{
    if (slot_ok(i, no_real_slots, "set_real_slot"))
        *real_slot(*this, i) = value;
}

bool VFaceResult::operator==(const VFaceResult& o) const
{
    for (int i = 0; i < no_int_slots; ++i)
        if (inq_int_slot(i) != o.inq_int_slot(i))
            return false;
    for (int i = 0; i < no_real_slots; ++i)
        if (inq_real_slot(i) != o.inq_real_slot(i))
            return false;
    return rect.width == o.rect.width && rect.height == o.rect.height && rect.angle == o.rect.angle &&
           rect.center == o.rect.center && rect.center.set_flag == o.rect.center.set_flag &&
           detector_pitch == o.detector_pitch && mean_pitch == o.mean_pitch && faciness == o.faciness;
}

// --- Core stream ---------------------------------------------------------------------

void VFaceResult::write_to_stream(ZWStream& stream) const
{
    rect.write_to_stream(stream);
    for (int i = 0; i < no_int_slots; ++i)
        stream.put(inq_int_slot(i));
    for (int i = 0; i < no_real_slots; ++i)
        stream.put(static_cast<float>(inq_real_slot(i)));
}

bool VFaceResult::read_from_stream(ZRStream& stream)
{
    VRect r;
    r.read_from_stream(stream);
    int ints[no_int_slots];
    float reals[no_real_slots];
    for (int& v : ints)
        if (!stream.is_good() || !stream.get(&v))
            return false;
    for (float& v : reals)
        if (!stream.get(&v))
            return false;
    rect = r;
    for (int i = 0; i < no_int_slots; ++i)
        set_int_slot(i, ints[i]);
    for (int i = 0; i < no_real_slots; ++i)
        set_real_slot(i, reals[i]);
    return true;
}

// --- Vision file ---------------------------------------------------------------------

bool VFaceResult::write(VFile* file) const
{
    if (!file) {
        VWarn("VFaceResult::write -- no file\n");
        return false;
    }
    if (!rect.write(file) || !file->write(first_int))
        return false;
    for (int i = 0; i < no_int_slots; ++i)
        if (!file->write(inq_int_slot(i)))
            return false;
    for (int i = 0; i < no_real_slots; ++i)
        if (!file->write(inq_real_slot(i)))
            return false;
    return true;
}

bool VFaceResult::read(VFile* file)
{
    if (!file) {
        VWarn("VFaceResult::read -- no file\n");
        return false;
    }
    if (!rect.read(file) || !file->read(&first_int))
        return false;
    for (int i = 0; i < no_int_slots; ++i) {
        int v = 0;
        if (!file->read(&v))
            return false;
        set_int_slot(i, v);
    }
    for (int i = 0; i < no_real_slots; ++i) {
        double v = 0.0;
        if (!file->read(&v))
            return false;
        set_real_slot(i, v);
    }
    return true;
}

}  // namespace HLXFaceLib
