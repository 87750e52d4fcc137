/*
 * Moves values between Pagrove.ini and a Settings object by walking forEachSetting, so reading and
 * writing share one list of sections and keys. The visitor picks the ini accessor from the field's
 * static type: bool, int, otherwise string. A SkippedFile becomes a notice text here instead of
 * reaching the caller.
 */
#include "shell/settings.h"

#include <type_traits>

#include "engine/net/http_client.h"
#include "shell/profile_file.h"
#include "shell/regular_file.h"
#include "shell/settings_schema.h"

namespace pagrove {

Settings::Settings() : logButtonCaption(QStringLiteral("↑隠す↑")) {
    // Index 0 gives index01.html and index 9 gives index10.html, the same two digits that name the
    // slot's section.
    for (int i = 0; i < kSlotCount; ++i)
        downloadSlots[i].fileName = QStringLiteral("index%1.html").arg(slotSectionName(i));
}

Settings::Settings(const Settings&) = default;
Settings::Settings(Settings&&) noexcept = default;
Settings& Settings::operator=(const Settings&) = default;
Settings& Settings::operator=(Settings&&) noexcept = default;
Settings::~Settings() = default;

LoadedSettings readSettings(const QString& path) {
    LoadedSettings loaded;
    try {
        const ProfileFile ini(path);
        // Each field's present value is handed over as the fallback, so an absent key keeps what
        // the constructor set.
        forEachSetting(loaded.values, [&](const QString& section, const QString& key, auto& field, SettingsWriter) {
            using T = std::remove_reference_t<decltype(field)>;
            if constexpr (std::is_same_v<T, bool>)
                field = ini.readBool(section, key, field);
            else if constexpr (std::is_same_v<T, int>)
                field = ini.readInteger(section, key, field);
            else
                field = ini.readString(section, key, field);
        });
    } catch (const SkippedFile& skipped) {
        loaded.notice = skippedNoticeOnce(skipped, path);
    }
    return loaded;
}

QString writeSettings(const QString& path, const Settings& values, SettingsWriter writer) {
    try {
        ProfileFile ini(path);
        forEachSetting(values, [&](const QString& section, const QString& key, const auto& field, SettingsWriter by) {
            // Setting another writer's key here would overwrite the file with whatever this
            // Settings happens to hold for it.
            if (by != writer) return;
            using T = std::remove_cvref_t<decltype(field)>;
            // The field is a const reference; with const left on T, neither test would match and
            // numbers would go to setString.
            if constexpr (std::is_same_v<T, bool>)
                ini.setBool(section, key, field);
            else if constexpr (std::is_same_v<T, int>)
                ini.setInteger(section, key, field);
            else
                ini.setString(section, key, field);
        });
        ini.save();
    } catch (const SkippedFile& skipped) {
        return skippedNoticeOnce(skipped, path);
    }
    return {};
}

void applyConnectionSettings(const Settings& values, HttpClient& http) {
    http.setStallTimeout(values.stallTimeout);
    http.setHttpsEnabled(values.options.https);
    http.setConnectionLimit(values.connections);
}

}  // namespace pagrove
