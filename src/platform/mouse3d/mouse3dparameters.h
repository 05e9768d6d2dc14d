#pragma once

// Navigation parameters of a 3D mouse: whether translations and rotations
// are passed on, and the speed that scales every motion value. Stands in
// for the parameter object of the vendor's navigation kit, of which only
// these three values are used.
struct Mouse3DParameters
{
    enum Speed { Low = 0, Medium = 1, High = 2 };

    bool translationEnabled = true;
    bool rotationEnabled = true;
    int speed = Low;
};
