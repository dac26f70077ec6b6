#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The virtual fingerprint scanner: a script file tells what lies on the sensor call by call.
// Plain C++ (no Qt): it stands where the vendor's library would.
class VirtualScanner {
public:
    struct SensorStep {
        enum Kind { NoFinger, Finger, Error } kind = NoFinger;
        int32_t value = 0;        // raw score for Finger, code for Error
        bool imageFails = false;  // the image request after this finger fails
    };

    // Reads the file named by $IDVERA_FP_SIM; without it there is no scanner.
    void reload();

    int32_t init();
    int32_t close();
    int32_t firmwareVersion(char* buffer);
    int32_t match(const unsigned char* record, int32_t* score);
    int32_t image(unsigned char* bmp);
    int32_t errorInfo(int32_t code, char* text256) const;

    static void writeImage(unsigned char* bmp, int seed);

private:
    bool m_present = false;
    std::string m_version = "Ver2.00";
    int32_t m_initResult = 1;
    std::vector<SensorStep> m_script;
    std::map<int32_t, std::string> m_errorTexts;  // GBK
    size_t m_next = 0;
    bool m_open = false;
    bool m_haveImage = false;
    bool m_imageFails = false;
    int m_captures = 0;
};
