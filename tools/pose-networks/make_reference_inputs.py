#!/usr/bin/env python3
"""Cuts the 8-bit network inputs the converted pose graphs are checked on from
OpenCV's sample picture basketball1.png (package opencv-doc):

  /usr/bin/python3 tools/pose-networks/make_reference_inputs.py \
      /usr/share/doc/opencv-doc/examples/data/basketball1.png \
      tests/BodySculpting/Estimation/data/pose_networks

multipose sees the whole picture, its width fitted to 256 and the rows below
filled black; blazepose (256) and efficientpose (368) see a square around the
player on the left, black outside the picture.
"""
import sys

import cv2
import numpy as np


def square(image, cx, cy, side, size):
    m = np.float32([[size / side, 0, size / 2 - cx * size / side], [0, size / side, size / 2 - cy * size / side]])
    return cv2.warpAffine(image, m, (size, size), flags=cv2.INTER_AREA, borderMode=cv2.BORDER_CONSTANT)


def main():
    picture, folder = sys.argv[1:3]
    image = cv2.imread(picture, cv2.IMREAD_COLOR)
    h, w = image.shape[:2]
    fitted = cv2.resize(image, (256, round(h * 256 / w)), interpolation=cv2.INTER_AREA)
    multi = np.zeros((256, 256, 3), np.uint8)
    multi[:fitted.shape[0]] = fitted
    cv2.imwrite(folder + "/movenet-multipose-input.png", multi)
    cv2.imwrite(folder + "/blazepose-full-input.png", square(image, 100, 280, 420, 256))
    cv2.imwrite(folder + "/efficientpose-input.png", square(image, 100, 280, 420, 368))


if __name__ == "__main__":
    main()
