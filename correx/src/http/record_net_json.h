// A JSON object built key by key (json-c keeps the order of insertion, the
// order the app reads), sent as a reply.
#pragma once
#include <json-c/json.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "http/http.h"

class NetJson {
 public:
  NetJson() : obj_(json_object_new_object()) {}
  ~NetJson() { json_object_put(obj_); }
  NetJson(const NetJson&) = delete;
  NetJson& operator=(const NetJson&) = delete;

  void Int(const char* key, int value) { json_object_object_add(obj_, key, json_object_new_int(value)); }
  // A fixed text field of size bytes (read up to its first zero).
  void Text(const char* key, const char* field, size_t size) {
    json_object_object_add(obj_, key, json_object_new_string_len(field, static_cast<int>(strnlen(field, size))));
  }
  void Text(const char* key, const char* text) { json_object_object_add(obj_, key, json_object_new_string(text)); }
  // Takes ownership of value.
  void Add(const char* key, json_object* value) { json_object_object_add(obj_, key, value); }

  const char* Str() const {
    return json_object_to_json_string_ext(obj_, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
  }
  int Respond(KSR_HTTP_CTX* ctx) const { return KSR_HttpCtxRespondJson(ctx, Str()); }

 private:
  json_object* obj_;
};

// Appends text as a JSON string, quoted and escaped as json-c writes it in
// the replies (plain, '/' left as it is), for replies written straight into
// one buffer.
inline void NetJsonAppendString(std::string* out, const char* text, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  out->push_back('"');
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\b': *out += "\\b"; break;
      case '\f': *out += "\\f"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      default:
        if (c < 0x20) {
          *out += "\\u00";
          out->push_back(kHex[c >> 4]);
          out->push_back(kHex[c & 15]);
        } else {
          out->push_back(static_cast<char>(c));
        }
    }
  }
  out->push_back('"');
}
