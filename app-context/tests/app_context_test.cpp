#include "app_context/app_context.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

namespace {

using app_context::AppContext;
using app_context::build_app_context;

const AppContext& context() {
  static const AppContext built = build_app_context();
  return built;
}

TEST(AppContext, NamesVersionAndIdentifier) {
  const auto& config = context().config;
  EXPECT_EQ(config.appName, "Jotspark");
  EXPECT_EQ(config.executableName, "Jotspark");
  EXPECT_EQ(config.appVersion, "0.11.2");
  EXPECT_EQ(config.appIdentifier, "com.jotspark");
  EXPECT_EQ(context().identity.name, "Jotspark");
  EXPECT_EQ(context().identity.version, (app_context::Semver{0, 11, 2, "", ""}));
  EXPECT_EQ(context().identity.version.to_string(), config.appVersion);
}

// "main" keeps the shell's default for every option but its title.
TEST(AppContext, TheOneDeclaredWindowIsMain) {
  const auto& windows = context().config.declaredWindows;
  ASSERT_EQ(windows.size(), 1u);
  const auto& main = windows[0];
  app_context::WindowSettings defaults;
  defaults.title = "Jotspark";
  EXPECT_EQ(main, defaults);

  EXPECT_EQ(main.label, "main");
  EXPECT_TRUE(main.create);
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.width, 800);
  EXPECT_EQ(main.height, 600);
  EXPECT_FALSE(main.x || main.y || main.minWidth || main.minHeight || main.maxWidth || main.maxHeight);
  EXPECT_TRUE(main.visible && main.focus && main.decorations && main.resizable && main.maximizable &&
              main.minimizable && main.closable && main.shadow && main.dragDropEnabled);
  EXPECT_FALSE(main.transparent || main.fullscreen || main.maximized || main.center || main.alwaysOnTop ||
               main.alwaysOnBottom || main.skipTaskbar || main.visibleOnAllWorkspaces || main.contentProtected ||
               main.incognito || main.useHttpsScheme || main.acceptFirstMouse);
}

TEST(AppContext, PagesGetNoPolicyAndNoExtraHeaders) {
  const auto& security = context().config.securitySettings;
  EXPECT_FALSE(security.contentSecurityPolicy);
  EXPECT_FALSE(security.devContentSecurityPolicy);
  EXPECT_TRUE(security.extraHeaders.empty());
  EXPECT_FALSE(security.injectGlobalInterface || security.freezePrototype || security.ipcIsolation);
  EXPECT_TRUE(security.usePrivateMacosInterface);
}

TEST(AppContext, BuildSettingsAndBundleIcons) {
  const auto& config = context().config;
  EXPECT_EQ(config.buildSettings.frontendOutput, "../../dist/apps/desktop-frontend");
  EXPECT_EQ(config.buildSettings.devServerUrl.text, JOTSPARK_DEV_SERVER_URL);
  EXPECT_FALSE(config.buildSettings.devServerUrl.host.empty());
  EXPECT_EQ(config.bundleIcons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                          "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
}

TEST(AppContext, ExactlyTwoFacilitiesHaveSettings) {
  const auto& settings = context().config.facilitySettings;
  std::vector<std::string> facilities;
  for (const auto& [name, value] : settings) facilities.push_back(name);
  EXPECT_EQ(facilities, (std::vector<std::string>{"updater", "deep_link"}));

  const auto& updater = settings.at("updater");
  std::vector<std::string> keys;
  for (const auto& [key, value] : updater.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey"}));
  EXPECT_EQ(updater["endpoints"],
            nlohmann::ordered_json::array({std::string(JOTSPARK_UPDATE_ORIGIN) +
                                           "/updates?target={{target}}&arch={{arch}}&currentVersion={{current_version}}"}));
  EXPECT_EQ(updater.dump().find("\"endpoints\""), 1u);  // serialised in that order too

  EXPECT_EQ(settings.at("deep_link"), nlohmann::ordered_json::parse(R"({"desktop":{"schemes":["jotspark"]}})"));
}

// The key is one line of base64 holding a minisign public-key file: a comment line and the
// key line ("Ed" + key id + 32-byte key, itself base64).
TEST(AppContext, UpdatePublicKeyIsABase64MinisignKeyFile) {
  std::string pubkey = context().config.facilitySettings.at("updater")["pubkey"];
  EXPECT_EQ(pubkey, JOTSPARK_UPDATE_PUBKEY);
  EXPECT_EQ(pubkey.size(), 152u);
  std::string file(pubkey.size(), '\0');
  std::size_t size = 0;
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), pubkey.data(), pubkey.size(),
                              nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  file.resize(size);
  ASSERT_EQ(file.rfind("untrusted comment: ", 0), 0u) << file;
  std::string key_line = file.substr(file.find('\n') + 1);
  ASSERT_TRUE(key_line.ends_with("\n"));
  key_line.pop_back();
  unsigned char key[64];
  std::size_t key_size = 0;
  ASSERT_EQ(sodium_base642bin(key, sizeof key, key_line.data(), key_line.size(), nullptr, &key_size, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  EXPECT_EQ(key_size, 42u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 2), "Ed");
}

TEST(AppContext, WindowIconIsDecodedAtBuildTimeAndReferencedInPlace) {
  const auto& icon = context().windowIcon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  EXPECT_EQ(icon.rgba[3], 0) << "the drawn card leaves the corner transparent";
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255) << "the middle is opaque";
  EXPECT_EQ(build_app_context().windowIcon.rgba.data(), icon.rgba.data());
}

TEST(AppContext, CarriesTheAssetAndAuthorisationTables) {
  EXPECT_EQ(context().assets, &app_context::frontend_assets);
  EXPECT_FALSE(context().authorisation.allowedOperations.empty());
}

}  // namespace
