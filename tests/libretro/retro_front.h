// A small libretro front end for the core's tests: dlopens a core, answers
// the environment calls the core makes, and keeps what it sends (pictures,
// sound, log lines, messages, option tables, memory maps). The callbacks
// carry no context, so each call into a core names its front end first;
// several cores (copies of the library) can then run side by side.
#pragma once
#include <dlfcn.h>
#include <libretro.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

struct LogLine {
  retro_log_level level;
  std::string text;
};

class RetroFront {
 public:
  // Front-end side of the environment, set by the tests.
  unsigned options_version = 2;               // GET_CORE_OPTIONS_VERSION
  std::map<std::string, std::string> values;  // GET_VARIABLE answers
  bool options_updated = false;               // GET_VARIABLE_UPDATE, once
  uint8_t pads[2] = {};                       // held while the next frame runs
  std::string system_dir;                     // GET_SYSTEM_DIRECTORY ("": not answered)

  // What the core told us.
  std::string options_call;  // "v2", "v1" or "variables"
  std::vector<std::string> option_keys;
  std::vector<std::string> option_categories;
  // Each option's values in the order announced, and its default (the
  // oldest interface's default is its first value).
  std::map<std::string, std::vector<std::string>> option_values;
  std::map<std::string, std::string> option_defaults;
  std::vector<LogLine> log;
  std::vector<std::string> messages;
  std::vector<retro_memory_descriptor> maps;
  unsigned input_descriptors = 0;
  int pixel_format = -1;
  std::vector<uint32_t> picture;  // the last frame, 0x00RRGGBB
  unsigned width = 0, height = 0;
  std::vector<int16_t> sound;  // every stereo frame so far, left then right
  uint64_t frames_run = 0;

  RetroFront() = default;
  RetroFront(const RetroFront&) = delete;
  RetroFront& operator=(const RetroFront&) = delete;
  ~RetroFront() { Close(); }

  // dlopen, the callbacks, retro_init. False with `error` set.
  bool Open(const std::string& path) {
    lib_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib_) {
      error = dlerror();
      return false;
    }
#define KV_SYM(name)                                                    \
  if (!(name = reinterpret_cast<decltype(name)>(dlsym(lib_, #name)))) { \
    error = "no " #name;                                                \
    return false;                                                       \
  }
    KV_SYM(retro_set_environment) KV_SYM(retro_set_video_refresh) KV_SYM(retro_set_audio_sample)
    KV_SYM(retro_set_audio_sample_batch) KV_SYM(retro_set_input_poll) KV_SYM(retro_set_input_state)
    KV_SYM(retro_init) KV_SYM(retro_deinit) KV_SYM(retro_api_version) KV_SYM(retro_get_system_info)
    KV_SYM(retro_get_system_av_info) KV_SYM(retro_reset) KV_SYM(retro_run) KV_SYM(retro_serialize_size)
    KV_SYM(retro_serialize) KV_SYM(retro_unserialize) KV_SYM(retro_load_game) KV_SYM(retro_unload_game)
    KV_SYM(retro_get_memory_data) KV_SYM(retro_get_memory_size) KV_SYM(retro_cheat_reset) KV_SYM(retro_cheat_set)
    KV_SYM(retro_get_region)
#undef KV_SYM
    Current() = this;
    retro_set_environment(Environment);
    retro_set_video_refresh(Video);
    retro_set_audio_sample(Sample);
    retro_set_audio_sample_batch(Batch);
    retro_set_input_poll(Poll);
    retro_set_input_state(Input);
    retro_init();
    initialised_ = true;
    return true;
  }

  // retro_deinit and retro_init again, the library staying loaded.
  void Reinit() {
    Current() = this;
    retro_deinit();
    retro_set_environment(Environment);
    retro_init();
  }

  // retro_deinit (unloading any game) and dlclose.
  void Close() {
    if (!lib_) return;
    Current() = this;
    if (initialised_) retro_deinit();
    initialised_ = false;
    dlclose(lib_);
    lib_ = nullptr;
  }

  bool Load(const std::vector<uint8_t>& cart, const char* path = "game.nes") {
    Current() = this;
    retro_game_info info = {path, cart.data(), cart.size(), nullptr};
    return retro_load_game(&info);
  }
  void Unload() {
    Current() = this;
    retro_unload_game();
  }

  void Run(uint8_t pad1 = 0, uint8_t pad2 = 0) {
    Current() = this;
    pads[0] = pad1;
    pads[1] = pad2;
    retro_run();
    ++frames_run;
  }
  void Reset() {
    Current() = this;
    retro_reset();
  }
  void CheatSet(unsigned index, bool enabled, const char* code) {
    Current() = this;
    retro_cheat_set(index, enabled, code);
  }
  void CheatReset() {
    Current() = this;
    retro_cheat_reset();
  }

  size_t StateSize() {
    Current() = this;
    return retro_serialize_size();
  }
  std::vector<uint8_t> Save() {
    Current() = this;
    std::vector<uint8_t> s(retro_serialize_size());
    if (s.empty() || !retro_serialize(s.data(), s.size())) s.clear();
    return s;
  }
  bool Restore(const std::vector<uint8_t>& s) { return Restore(s.data(), s.size()); }
  bool Restore(const uint8_t* data, size_t size) {
    Current() = this;
    return retro_unserialize(data, size);
  }

  retro_system_info SystemInfo() {
    Current() = this;
    retro_system_info info = {};
    retro_get_system_info(&info);
    return info;
  }
  unsigned Region() {
    Current() = this;
    return retro_get_region();
  }
  retro_system_av_info AvInfo() {
    Current() = this;
    retro_system_av_info av = {};
    retro_get_system_av_info(&av);
    return av;
  }
  uint8_t* Memory(unsigned id, size_t& size) {
    Current() = this;
    size = retro_get_memory_size(id);
    return static_cast<uint8_t*>(retro_get_memory_data(id));
  }

  // Log lines holding `text` at `level` (any level: -1).
  int Logged(const std::string& text, int level = -1) const {
    int n = 0;
    for (const LogLine& l : log)
      if ((level < 0 || l.level == level) && l.text.find(text) != std::string::npos) ++n;
    return n;
  }

  std::string error;

  unsigned (*retro_api_version)() = nullptr;

 private:
  // A v1 or v2 definition: its key, values and default.
  void Keep(const char* key, const retro_core_option_value* values, const char* default_value) {
    option_keys.push_back(key);
    for (const retro_core_option_value* v = values; v->value; ++v) option_values[key].push_back(v->value);
    if (default_value) option_defaults[key] = default_value;
  }

  static RetroFront*& Current() {
    static RetroFront* current = nullptr;
    return current;
  }

  static void Log(retro_log_level level, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    Current()->log.push_back({level, t});
  }

  static bool Environment(unsigned cmd, void* data) {
    RetroFront& f = *Current();
    switch (cmd) {
      case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        static_cast<retro_log_callback*>(data)->log = Log;
        return true;
      case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        f.pixel_format = *static_cast<const retro_pixel_format*>(data);
        return true;
      case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
        *static_cast<unsigned*>(data) = f.options_version;
        return true;
      case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2: {
        if (f.options_version < 2) return false;
        f.options_call = "v2";
        const auto* o = static_cast<const retro_core_options_v2*>(data);
        for (auto* c = o->categories; c && c->key; ++c) f.option_categories.push_back(c->key);
        for (auto* d = o->definitions; d->key; ++d) f.Keep(d->key, d->values, d->default_value);
        return true;
      }
      case RETRO_ENVIRONMENT_SET_CORE_OPTIONS: {
        if (f.options_version < 1) return false;
        f.options_call = "v1";
        for (auto* d = static_cast<const retro_core_option_definition*>(data); d->key; ++d)
          f.Keep(d->key, d->values, d->default_value);
        return true;
      }
      case RETRO_ENVIRONMENT_SET_VARIABLES:
        f.options_call = "variables";
        for (auto* v = static_cast<const retro_variable*>(data); v->key; ++v) {
          // "Description; first|second|..."
          f.option_keys.push_back(v->key);
          const std::string text = v->value;
          const size_t semi = text.find("; ");
          std::vector<std::string>& values = f.option_values[v->key];
          for (size_t at = semi == std::string::npos ? text.size() : semi + 2; at < text.size();) {
            const size_t bar = std::min(text.find('|', at), text.size());
            values.push_back(text.substr(at, bar - at));
            at = bar + 1;
          }
          if (!values.empty()) f.option_defaults[v->key] = values.front();
        }
        return true;
      case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* v = static_cast<retro_variable*>(data);
        auto it = f.values.find(v->key);
        if (it == f.values.end()) return false;
        v->value = it->second.c_str();
        return true;
      }
      case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = f.options_updated;
        f.options_updated = false;
        return true;
      case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        if (f.system_dir.empty()) return false;
        *static_cast<const char**>(data) = f.system_dir.c_str();
        return true;
      case RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION:
        *static_cast<unsigned*>(data) = 1;
        return true;
      case RETRO_ENVIRONMENT_SET_MESSAGE_EXT:
        f.messages.push_back(static_cast<const retro_message_ext*>(data)->msg);
        return true;
      case RETRO_ENVIRONMENT_SET_MESSAGE:
        f.messages.push_back(static_cast<const retro_message*>(data)->msg);
        return true;
      case RETRO_ENVIRONMENT_SET_MEMORY_MAPS: {
        const auto* m = static_cast<const retro_memory_map*>(data);
        f.maps.assign(m->descriptors, m->descriptors + m->num_descriptors);
        return true;
      }
      case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
        f.input_descriptors = 0;
        for (auto* d = static_cast<const retro_input_descriptor*>(data); d->description; ++d) ++f.input_descriptors;
        return true;
      case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO:
      case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        return true;
      default:
        return false;
    }
  }

  static void Video(const void* data, unsigned w, unsigned h, size_t pitch) {
    RetroFront& f = *Current();
    if (!data) return;  // a duplicate frame
    f.width = w;
    f.height = h;
    f.picture.resize(size_t(w) * h);
    for (unsigned y = 0; y < h; ++y)
      memcpy(&f.picture[size_t(y) * w], static_cast<const uint8_t*>(data) + y * pitch, w * sizeof(uint32_t));
  }
  static void Sample(int16_t l, int16_t r) {
    Current()->sound.push_back(l);
    Current()->sound.push_back(r);
  }
  static size_t Batch(const int16_t* data, size_t frames) {
    Current()->sound.insert(Current()->sound.end(), data, data + 2 * frames);
    return frames;
  }
  static void Poll() {}
  static int16_t Input(unsigned port, unsigned device, unsigned, unsigned id) {
    if (port > 1 || device != RETRO_DEVICE_JOYPAD) return 0;
    // libretro's ids in the console's bit order: A, B, Select, Start, Up,
    // Down, Left, Right.
    static const unsigned bit_of[16] = {1, 99, 2, 3, 4, 5, 6, 7, 0, 99, 99, 99, 99, 99, 99, 99};
    return id < 16 && bit_of[id] < 8 ? (Current()->pads[port] >> bit_of[id]) & 1 : 0;
  }

  void* lib_ = nullptr;
  bool initialised_ = false;
  void (*retro_set_environment)(retro_environment_t) = nullptr;
  void (*retro_set_video_refresh)(retro_video_refresh_t) = nullptr;
  void (*retro_set_audio_sample)(retro_audio_sample_t) = nullptr;
  void (*retro_set_audio_sample_batch)(retro_audio_sample_batch_t) = nullptr;
  void (*retro_set_input_poll)(retro_input_poll_t) = nullptr;
  void (*retro_set_input_state)(retro_input_state_t) = nullptr;
  void (*retro_init)() = nullptr;
  void (*retro_deinit)() = nullptr;
  void (*retro_get_system_info)(retro_system_info*) = nullptr;
  void (*retro_get_system_av_info)(retro_system_av_info*) = nullptr;
  void (*retro_reset)() = nullptr;
  void (*retro_run)() = nullptr;
  size_t (*retro_serialize_size)() = nullptr;
  bool (*retro_serialize)(void*, size_t) = nullptr;
  bool (*retro_unserialize)(const void*, size_t) = nullptr;
  bool (*retro_load_game)(const retro_game_info*) = nullptr;
  void (*retro_unload_game)() = nullptr;
  void* (*retro_get_memory_data)(unsigned) = nullptr;
  void (*retro_cheat_reset)() = nullptr;
  void (*retro_cheat_set)(unsigned, bool, const char*) = nullptr;
  size_t (*retro_get_memory_size)(unsigned) = nullptr;
  unsigned (*retro_get_region)() = nullptr;
};
