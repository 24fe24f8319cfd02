// BodyModelWrite: writes one body model as a single-model file
// (BodyModelStreamWrite). The file is written beside the target under the
// target's name with "+" appended and then moved over the target in one
// step, so the previous file is there until the new one is complete.
//
//   BodyModelWrite(&model).write(location);   // throws ZException on failure
#pragma once

class ZFileLocation;

namespace BodySculpting {

class BodyModel;

class BodyModelWrite
{
public:
    // The model is not owned and must outlive the writer.
    explicit BodyModelWrite(const BodyModel* model);

    // True when the file is in place. Exceptions of the file and stream
    // layer are passed on, after the "+" file is deleted; a stream that
    // fails without one warns and gives false the same way. The previous
    // file at the location is untouched in both cases.
    bool write(const ZFileLocation& location) const;

private:
    const BodyModel* model;
};

}  // namespace BodySculpting
