#pragma once
// A benchmark's temporary folder, removed with it, and M server settings that keep the
// databases, the settings file and the compiled routines in it.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "vism/MServerSettings.h"

namespace bench {

class TBenchFolder {
public:
    // A new folder /tmp/<Name>-XXXXXX.
    explicit TBenchFolder(const std::string& Name)
    {
        std::string pattern = "/tmp/" + Name + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TBenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TBenchFolder(const TBenchFolder&) = delete;
    TBenchFolder& operator=(const TBenchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    TMServerSettings ServerSettings() const
    {
        TMServerSettings settings = TMServerSettings::FromEnvironment();
        settings.DataDir = path_ / "m";
        settings.SettingsFile = path_ / "vism.conf";
        settings.ObjectDir = path_ / "m-objects";
        return settings;
    }

private:
    std::filesystem::path path_;
};

} // namespace bench
