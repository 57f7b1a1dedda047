// The board's sound card mixer, as an ALSA external control plugin (type
// "boardsim", loaded from the board's own ALSA configuration): the codec's
// six mixer elements, each value kept in the board's mixer file
// (<root>/sim/mixer, "name=value" lines), which Board::Mixer() and
// "boardsim show" read. Integers are written as decimal numbers, switches
// as "on" or "off"; an element never written reads as 0 (off).
//
// Configuration (etc/asound.conf of the board, written by sound_board.cpp):
//   ctl.!default { type boardsim  root "<board root>"  drop "<element>" }
// where drop, when given, leaves that element out.
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/sim_state.h"

namespace {

namespace st = bb::board::sim;

// The max is the highest value Write accepts and IntegerInfo reports; the lowest is 0 for every
// element. A switch has max 1, so it passes the same range check as an integer.
struct Element {
  const char* name;
  bool isSwitch;
  long max;
};

// The codec's elements as its driver names them.
constexpr Element kElements[] = {
    {"lineout volume", false, 63},
    {"LADC input Mixer LINEINL", true, 1},
    {"ADC volume", false, 255},
    {"ADC input gain control", false, 15},
    {"AIF1 ADC timeslot 0 volume", false, 255},
    {"Line", true, 1},
};

// One open mixer. ALSA works through ext, whose private_data points back to this Card, so the Card
// must stay at one address until Close. The order of elements defines the keys: an element's key
// is its index here, after a dropped element has been left out.
struct Card {
  snd_ctl_ext_t ext;
  std::string root;
  std::vector<const Element*> elements;
};

Card* Of(snd_ctl_ext_t* ext) { return static_cast<Card*>(ext->private_data); }

// Turns a key into its element, or nullptr when the key is past the end. SND_CTL_EXT_KEY_NOT_FOUND
// is also past the end, so callbacks that start here answer it with -EINVAL.
const Element* At(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key) {
  Card* c = Of(ext);
  return key < c->elements.size() ? c->elements[key] : nullptr;
}

std::string MixerFile(const Card* c) { return st::SimDir(c->root) + "/mixer"; }

// Frees the Card made by the open function. The ext passed in lies inside that Card, so nothing
// may use it afterwards.
void Close(snd_ctl_ext_t* ext) { delete Of(ext); }

int Count(snd_ctl_ext_t* ext) { return static_cast<int>(Of(ext)->elements.size()); }

int List(snd_ctl_ext_t* ext, unsigned int offset, snd_ctl_elem_id_t* id) {
  const Element* e = At(ext, offset);
  if (e == nullptr) return -EINVAL;
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, e->name);
  return 0;
}

// Looks an element up by its numid first, then by name. Numids count from 1 and keys from 0: with
// nothing dropped, numid 3 gives key 2, "ADC volume". A numid of 0 means unset, and it falls
// through to the name, as does one above the element count.
snd_ctl_ext_key_t Find(snd_ctl_ext_t* ext, const snd_ctl_elem_id_t* id) {
  Card* c = Of(ext);
  unsigned int numid = snd_ctl_elem_id_get_numid(id);
  if (numid > 0 && numid <= c->elements.size()) return numid - 1;
  const char* name = snd_ctl_elem_id_get_name(id);
  for (size_t i = 0; i < c->elements.size(); ++i) {
    if (std::strcmp(c->elements[i]->name, name) == 0) return i;
  }
  return SND_CTL_EXT_KEY_NOT_FOUND;
}

int Attribute(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int* type, unsigned int* acc, unsigned int* count) {
  const Element* e = At(ext, key);
  if (e == nullptr) return -EINVAL;
  *type = e->isSwitch ? SND_CTL_ELEM_TYPE_BOOLEAN : SND_CTL_ELEM_TYPE_INTEGER;
  *acc = SND_CTL_EXT_ACCESS_READWRITE;
  *count = 1;
  return 0;
}

int IntegerInfo(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* imin, long* imax, long* istep) {
  const Element* e = At(ext, key);
  if (e == nullptr) return -EINVAL;
  *imin = 0;
  *imax = e->max;
  *istep = 1;
  return 0;
}

// Loads the mixer file again on every call, so a value stored by another process shows in the next
// read.
int Read(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  const Element* e = At(ext, key);
  if (e == nullptr) return -EINVAL;
  auto values = st::LoadKeyValues(MixerFile(Of(ext)));
  auto it = values.find(e->name);
  // An element missing from the file gives 0 in both forms: the text is not "on", and atol finds
  // no digits. A switch with any text other than "on" also reads as 0.
  const std::string text = it == values.end() ? "" : it->second;
  *value = e->isSwitch ? (text == "on" ? 1 : 0) : std::atol(text.c_str());
  return 0;
}

int Write(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  const Element* e = At(ext, key);
  if (e == nullptr) return -EINVAL;
  // The range is checked before the file is touched: 64 for "lineout volume", whose max is 63, is
  // refused and the stored value stays.
  if (*value < 0 || *value > e->max) return -EINVAL;
  Card* c = Of(ext);
  // The lock spans the load and the save. The whole file is rewritten for one element, so without
  // it two writers could each save an old copy of the other's value.
  st::BoardLock lock(c->root);
  auto values = st::LoadKeyValues(MixerFile(c));
  values[e->name] = e->isSwitch ? (*value != 0 ? "on" : "off") : std::to_string(*value);
  // By ALSA's convention 1 reports a changed value; it is returned even when the new value equals
  // the old one.
  return st::SaveKeyValues(MixerFile(c), values) == 0 ? 1 : -EIO;
}

// Callbacks not set here stay null, because cb starts zeroed. Switches need none of their own:
// ALSA reads and writes boolean elements through the integer callbacks.
const snd_ctl_ext_callback_t kCallbacks = [] {
  snd_ctl_ext_callback_t cb{};
  cb.close = Close;
  cb.elem_count = Count;
  cb.elem_list = List;
  cb.find_elem = Find;
  cb.get_attribute = Attribute;
  cb.get_integer_info = IntegerInfo;
  cb.read_integer = Read;
  cb.write_integer = Write;
  return cb;
}();

}  // namespace

// The entry points ALSA looks up by the type name.
extern "C" {

__attribute__((visibility("default"))) SND_CTL_PLUGIN_DEFINE_FUNC(boardsim) {
  (void)root;
  std::string boardRoot, drop;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* key = nullptr;
    if (snd_config_get_id(n, &key) < 0) continue;
    const char* value = nullptr;
    if (std::strcmp(key, "comment") == 0 || std::strcmp(key, "type") == 0 || std::strcmp(key, "hint") == 0) continue;
    // A root or drop that is not a string fails this test too and ends in the unknown field error
    // below.
    if ((std::strcmp(key, "root") == 0 || std::strcmp(key, "drop") == 0) && snd_config_get_string(n, &value) >= 0) {
      (std::strcmp(key, "root") == 0 ? boardRoot : drop) = value;
      continue;
    }
    SNDERR("boardsim: unknown field %s", key);
    return -EINVAL;
  }
  if (boardRoot.empty() || boardRoot[0] != '/') {
    SNDERR("boardsim: the board root is missing");
    return -EINVAL;
  }
  auto* card = new Card{};
  card->root = boardRoot;
  for (const Element& e : kElements) {
    // A drop that matches no name leaves all six elements. The stored pointers stay valid because
    // kElements is static.
    if (drop != e.name) card->elements.push_back(&e);
  }
  snd_ctl_ext_t& ext = card->ext;
  ext.version = SND_CTL_EXT_VERSION;
  ext.card_idx = 0;
  // Copying one byte less than the field holds keeps the final zero that new Card{} put there, so
  // a long text is cut but still terminated.
  std::strncpy(ext.id, "boardsim", sizeof ext.id - 1);
  std::strncpy(ext.driver, "boardsim", sizeof ext.driver - 1);
  std::strncpy(ext.name, "Simulated codec", sizeof ext.name - 1);
  std::strncpy(ext.longname, "The simulated board's codec", sizeof ext.longname - 1);
  std::strncpy(ext.mixername, "Simulated codec", sizeof ext.mixername - 1);
  ext.poll_fd = -1;
  ext.callback = &kCallbacks;
  ext.private_data = card;
  int err = snd_ctl_ext_create(&ext, name, mode);
  if (err < 0) {
    // ALSA calls Close only for a handle it has created, so after a failure the Card has to be
    // freed here.
    delete card;
    return err;
  }
  *handlep = ext.handle;
  return 0;
}
__attribute__((visibility("default"))) SND_CTL_PLUGIN_SYMBOL(boardsim)

}  // extern "C"
