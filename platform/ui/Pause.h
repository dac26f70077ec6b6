#pragma once

/// The program's blocking pauses (between alarm tones, around the reader). The window takes no
/// input meanwhile, but timers and painting go on. Tests install a fake that only records.
class Pause {
public:
    virtual ~Pause() = default;
    virtual void pause(int ms) = 0;

    static Pause& current();
    static void install(Pause* pause);  // nullptr: back to the product's pause
};
