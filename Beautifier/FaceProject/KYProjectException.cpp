/*
 * Copies the location and text, so the exception outlives both arguments.
 */
#include "Beautifier/FaceProject/KYProjectException.h"

KYProjectException::KYProjectException(const ZFileLocation& file, const ZUString& text)
    : location(file), message(text)
{
}
