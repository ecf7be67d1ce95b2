#pragma once
// What the benchmark programs share: medians, the process's memory figures and a prompter that
// answers every question without a window.
#include "Prompter.h"
#include <QString>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A value of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
inline long statusKb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k(key);
    while (std::getline(f, line))
        if (line.rfind(k, 0) == 0) return std::stol(line.substr(k.size()));
    return -1;
}

// Resets the high-water mark of the resident set (Linux 4.0 and later).
inline bool resetPeak() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    return bool(f);
}

// Growth of the peak resident set while fn runs, in MB; -1 when the mark cannot be reset.
template <typename Fn> double peakGrowthMb(Fn fn) {
    const long before = statusKb("VmRSS:");
    const bool reset = resetPeak();
    fn();
    const long peak = statusKb("VmHWM:");
    return reset ? (peak - before) / 1024.0 : -1;
}

// Prints every message, answers every question with Yes and every input with Cancel.
class LoudPrompter : public Prompter {
public:
    void message(const QString& text, const QString&) override {
        std::printf("message: %s\n", qPrintable(text));
    }
    bool confirm(const QString&, const QString&) override { return true; }
    QString input(const QString&, const QString&, const QString&, bool* ok) override {
        if (ok) *ok = false;
        return {};
    }
    QString chooseFile(const QString&, const QString&, const QString&) override { return {}; }
};

} // namespace bench
