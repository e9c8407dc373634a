#include "platform/system/vyxWallpaper.h"

#include <gio/gio.h>
#include <strings.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxSystem.h"

namespace vyxPlatform {

namespace {

// Where a desktop keeps its wallpaper: a GSettings schema, its keys, and whether they take a URI or
// a plain path.
struct SDesktop {
    const char* name;   // as XDG_CURRENT_DESKTOP lists it
    const char* schema;
    std::vector<const char*> keys;
    bool uri;
};

const std::vector<SDesktop>& KnownDesktops() {
    static const std::vector<SDesktop> desktops = {
        {"GNOME", "org.gnome.desktop.background", {"picture-uri", "picture-uri-dark"}, true},
        {"Unity", "org.gnome.desktop.background", {"picture-uri", "picture-uri-dark"}, true},
        {"Budgie", "org.gnome.desktop.background", {"picture-uri", "picture-uri-dark"}, true},
        {"X-Cinnamon", "org.cinnamon.desktop.background", {"picture-uri"}, true},
        {"Cinnamon", "org.cinnamon.desktop.background", {"picture-uri"}, true},
        {"MATE", "org.mate.background", {"picture-filename"}, false},
    };
    return desktops;
}

std::string CurrentDesktopNames() {
    const char* names = std::getenv("XDG_CURRENT_DESKTOP");
    return names ? names : "";
}

// The first desktop of XDG_CURRENT_DESKTOP's list that is known.
const SDesktop* FindDesktop() {
    std::istringstream names(CurrentDesktopNames());
    std::string name;
    while (std::getline(names, name, ':'))
        for (const SDesktop& desktop : KnownDesktops())
            if (strcasecmp(name.c_str(), desktop.name) == 0) return &desktop;
    return nullptr;
}

// The desktop's settings, or null (logged) when its schema is not installed.
GSettings* OpenSettings(const SDesktop& desktop, GSettingsSchema** schemaOut) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, desktop.schema, TRUE) : nullptr;
    if (!schema) {
        SystemLog(std::string("SetDesktopWallpaper: the settings schema ") + desktop.schema + " is not installed");
        return nullptr;
    }
    *schemaOut = schema;
    return g_settings_new_full(schema, nullptr, nullptr);
}

}  // namespace

bool SetDesktopWallpaper(const std::string& path) {
    if (!CPathResolver::Admits(path)) return false;   // a script's picture from outside its folder (logged)
    // The picture is looked at as the script names it; the absolute name is only for the desktop,
    // and a script's scope would refuse it.
    std::string full;
    if (!CPathResolver::IsRegularFile(path) || !GetFullPathName(path, full)) {
        SystemLog("SetDesktopWallpaper: \"" + path + "\" is not a picture file");
        return false;
    }
    const SDesktop* desktop = FindDesktop();
    if (!desktop) {
        SystemLog("SetDesktopWallpaper: the desktop \"" + CurrentDesktopNames() + "\" is not supported");
        return false;
    }
    GSettingsSchema* schema = nullptr;
    GSettings* settings = OpenSettings(*desktop, &schema);
    if (!settings) return false;
    std::string value = full;
    if (desktop->uri) {
        gchar* uri = g_filename_to_uri(full.c_str(), nullptr, nullptr);
        value = uri ? uri : "";
        g_free(uri);
    }
    bool ok = !value.empty();
    for (const char* key : desktop->keys)
        if (ok && g_settings_schema_has_key(schema, key)) ok = g_settings_set_string(settings, key, value.c_str());
    g_settings_sync();
    g_object_unref(settings);
    g_settings_schema_unref(schema);
    if (!ok) SystemLog("SetDesktopWallpaper: the desktop's settings refused \"" + full + "\"");
    return ok;
}

std::string GetDesktopWallpaper() {
    const SDesktop* desktop = FindDesktop();
    if (!desktop) return {};
    GSettingsSchema* schema = nullptr;
    GSettings* settings = OpenSettings(*desktop, &schema);
    if (!settings) return {};
    gchar* value = g_settings_get_string(settings, desktop->keys.front());
    std::string out = value ? value : "";
    g_free(value);
    g_object_unref(settings);
    g_settings_schema_unref(schema);
    return out;
}

}  // namespace vyxPlatform
