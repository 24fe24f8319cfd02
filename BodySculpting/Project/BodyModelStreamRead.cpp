#include "BodySculpting/Project/BodyModelStreamRead.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelStreamWrite.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZRStream.h"

#include <algorithm>

namespace BodySculpting {

BodyModelStreamRead::BodyModelStreamRead(BodyModel* model) : model(model) {}

ZData BodyModelStreamRead::inq_magic() const
{
    return BodyModelStreamWrite::inq_body_magic();
}

bool BodyModelStreamRead::read_payload(ZRStream& stream, int length, ZData* payload)
{
    payload->empty_data();
    if (length < 0)
        return false;
    const long long known = stream.inq_known_nbytes_left();
    if (known >= 0 && known < length)
        return false;
    // A stream that knows its size gets the payload in one piece; any other
    // grows the buffer by doubling as the bytes arrive.
    const int first_block = 1 << 20;
    int done = 0;
    while (done < length) {
        const int room = known >= 0 ? length : std::min(length, std::max(first_block, 2 * done));
        if (!payload->resize(room)) {
            payload->empty_data();
            return false;
        }
        const int want = room - done;
        int got = 0;
        const bool ok = stream.get(payload->inq_data() + done, want, false, &got);
        done += std::max(got, 0);
        if (!ok || got != want) {
            payload->truncate(done);
            return false;
        }
    }
    return true;
}

int BodyModelStreamRead::decode_object(ZRStream& stream, unsigned short id, int length)
{
    if (id != BodyModelStreamWrite::s_model_object)
        return zbof_skip;
    ZData payload;
    if (!read_payload(stream, length, &payload)) {
        VWarn("BodyModelStreamRead::decode_object -- the model object of %d bytes is cut short\n",
                            length);
        return zbof_eos;
    }
    if (!model)
        return zbof_ok;
    ZRMemory in(payload);
    // A model saved without curve sets stored no statistics: it reads with
    // the table's sets and none.
    int stored_sets = 0;
    if (!model->read_from_stream(in, &stored_sets) || (stored_sets > 0 && !model->read_curve_stats_from_stream(in))) {
        VWarn("BodyModelStreamRead::decode_object -- the model object does not hold a body model "
                            "and its curve statistics\n");
        return zbof_corrupt;
    }
    model_read = true;
    return zbof_ok;
}

}  // namespace BodySculpting
