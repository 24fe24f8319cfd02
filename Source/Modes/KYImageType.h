// KYImageType: the canvas kind of an interaction mode, that is, which of the
// three canvas items it works on while it is active.
#pragma once

enum KYImageType {
    NAVIGATOR_IMAGE = 0,  // "navigator_canvas": the whole picture, small
    LEFT_IMAGE = 1,       // "left_canvas": the unwarped (markup) picture
    RIGHT_IMAGE = 2       // "right_canvas": the warped picture, or the unwarped one
};
