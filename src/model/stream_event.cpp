// One pass over a streamed event's JSON without building a document: the parse validates the whole
// payload like a full parse, and only the few members a delta or an error can come from are kept.
#include <array>

#include "base/json_cursor.h"
#include "model/stream_event.h"

namespace zorv::model {

namespace {

// Member names the event reader tracks. Every other name is Other, so its value is only validated.
enum class Key : std::uint8_t {
  Other, Choices, Delta, Content, ReasoningContent, Reasoning, Type, Text, Thinking, Error, Message
};

// Switching on the length first means each name needs at most three comparisons.
Key classify(std::string_view k) {
  switch (k.size()) {
    case 4:
      if (k == "type") return Key::Type;
      if (k == "text") return Key::Text;
      break;
    case 5:
      if (k == "delta") return Key::Delta;
      if (k == "error") return Key::Error;
      break;
    case 7:
      if (k == "choices") return Key::Choices;
      if (k == "content") return Key::Content;
      if (k == "message") return Key::Message;
      break;
    case 8:
      if (k == "thinking") return Key::Thinking;
      break;
    case 9:
      if (k == "reasoning") return Key::Reasoning;
      break;
    case 17:
      if (k == "reasoning_content") return Key::ReasoningContent;
      break;
    default: break;
  }
  return Key::Other;
}

// How the top-level "error" value looked: a text, an object, absent or null, or any other value.
enum class ErrorShape { Absent, Text, Object, Other };

// SAX handler that records, for up to four levels, which member or array element each value
// belongs to. It stores the few texts that extract_stream_delta and stream_error_message would
// return. FastReader and the library's sax_parse both drive it.
class EventSax {
 public:
  using string_t = Json::string_t;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using binary_t = Json::binary_t;

  // Null and the other scalars all reach value with no object and no text. saw_null_ lets the
  // error case tell them apart, and it is cleared at once so it marks only this call.
  bool null() {
    saw_null_ = true;
    value(false, nullptr);
    saw_null_ = false;
    return true;
  }
  bool boolean(bool) { return value(false, nullptr); }
  bool number_integer(number_integer_t) { return value(false, nullptr); }
  bool number_unsigned(number_unsigned_t) { return value(false, nullptr); }
  bool number_float(number_float_t, const string_t&) { return value(false, nullptr); }
  bool string(string_t& s) { return value(false, &s); }
  bool binary(binary_t&) { return value(false, nullptr); }
  bool start_object(std::size_t) {
    // The object is reported at its parent's depth before push, so the enclosing frame's key and
    // index decide what the object belongs to.
    value(true, nullptr);
    return push(false);
  }
  bool key(string_t& k) {
    if (depth_ <= kMaxTracked) frames_[depth_ - 1].key = classify(k);
    return true;
  }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    // An array counts as neither object nor text, so an array "error" is Other, and a text slot it
    // lands in is reset.
    value(false, nullptr);
    return push(true);
  }
  bool end_array() {
    --depth_;
    return true;
  }
  // Returning false makes sax_parse fail, which read_stream_event turns into no event.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  // Set only at depth 0. It is false when the root is an array or a scalar.
  bool root_is_object = false;
  std::optional<std::string> type;
  // Each slot holds the last text seen at its path. A non-text value there resets it, as
  // text_member gives nullopt for a non-text.
  std::optional<std::string> openai_text, openai_reasoning, openai_reasoning_alt, anthropic_text, anthropic_thinking;
  ErrorShape error = ErrorShape::Absent;
  std::optional<std::string> error_text;  // the text error, or the error object's "message"

 private:
  // Four frames reach choices[0].delta.content, the deepest path read. Deeper containers only
  // change depth_, which keeps end_object and end_array balanced.
  static constexpr std::size_t kMaxTracked = 4;
  struct Frame {
    bool array = false;
    Key key = Key::Other;
    // Position of the current element in an array frame: -1 before the first element, 0 for the
    // first.
    int index = -1;
  };

  bool push(bool array) {
    if (depth_ < kMaxTracked) frames_[depth_] = Frame{array};
    ++depth_;
    return true;
  }

  static void take(std::optional<std::string>& slot, string_t* s) {
    if (s) slot = std::move(*s);
    else slot.reset();
  }

  // A value starts at the current position: an object when `object`, an array when `array`, else a
  // scalar (a text when s is set).
  bool value(bool object, string_t* s) {
    // Counts array elements before the switch, so an element's index is known when its value
    // starts. For {"choices":[{"delta":{"content":"hi"}}]}, the frames seen by "hi" at depth 4 are
    // Choices, array index 0, Delta and Content, so "hi" goes to openai_text.
    if (depth_ >= 1 && depth_ <= kMaxTracked && frames_[depth_ - 1].array) ++frames_[depth_ - 1].index;
    switch (depth_) {
      case 0:
        root_is_object = object;
        break;
      case 1:
        switch (frames_[0].key) {
          // A new value for a repeated top-level key drops whatever an earlier value gave, so the
          // last occurrence wins, as in the parsed document.
          case Key::Choices:
            openai_text.reset();
            openai_reasoning.reset();
            openai_reasoning_alt.reset();
            break;
          case Key::Delta:
            anthropic_text.reset();
            anthropic_thinking.reset();
            break;
          case Key::Type: take(type, s); break;
          case Key::Error:
            // Cleared first, so a later "error" member replaces an earlier one rather than mixing
            // with it.
            error_text.reset();
            if (s) {
              error = ErrorShape::Text;
              error_text = *s;
            } else if (object) {
              error = ErrorShape::Object;
            } else {
              // null counts as no error; numbers, booleans and arrays are written out whole.
              error = saw_null_ ? ErrorShape::Absent : ErrorShape::Other;
            }
            break;
          default: break;
        }
        break;
      case 2:
        // Anthropic texts come from delta.text and delta.thinking, and only when delta is an
        // object.
        if (frames_[0].key == Key::Delta && !frames_[1].array) {
          if (frames_[1].key == Key::Text) take(anthropic_text, s);
          if (frames_[1].key == Key::Thinking) take(anthropic_thinking, s);
        } else if (frames_[0].key == Key::Error && !frames_[1].array && frames_[1].key == Key::Message) {
          // When the message is not a text it resets error_text, so read_stream_event writes the
          // object out whole.
          take(error_text, s);
        }
        break;
      case 3:
        // Only the first choice counts, matching choices->front() in extract_stream_delta.
        if (frames_[0].key == Key::Choices && frames_[1].array && frames_[1].index == 0 && !frames_[2].array &&
            frames_[2].key == Key::Delta) {
          openai_text.reset();
          openai_reasoning.reset();
          openai_reasoning_alt.reset();
        }
        break;
      case 4:
        if (frames_[0].key == Key::Choices && frames_[1].array && frames_[1].index == 0 && !frames_[2].array &&
            frames_[2].key == Key::Delta && !frames_[3].array) {
          if (frames_[3].key == Key::Content) take(openai_text, s);
          if (frames_[3].key == Key::ReasoningContent) take(openai_reasoning, s);
          if (frames_[3].key == Key::Reasoning) take(openai_reasoning_alt, s);
        }
        break;
      default: break;
    }
    return true;
  }

  std::array<Frame, kMaxTracked> frames_{};
  std::size_t depth_ = 0;
  bool saw_null_ = false;
};

// A strict JSON reader for the common case, feeding the same callbacks as the library's SAX parse:
// texts are copied in runs instead of byte by byte. \u escapes and texts that are not UTF-8 go to
// the library's parser (Fallback), which then decides; bytes above 0x7F outside texts are invalid
// for both.
class FastReader {
 public:
  FastReader(std::string_view s, EventSax& sax) : cur_(s), sax_(sax) {}

  // One strict pass with an explicit state. Value expects any value, Key expects a member name,
  // and After expects a comma or a closing bracket. The pass returns Invalid at the first syntax
  // error and passes up Fallback from the cursor.
  JsonScan run() {
    std::string stack;  // '{' or '[' per open container
    enum class Next { Value, Key, After } next = Next::Value;
    for (;;) {
      cur_.skip_ws();
      switch (next) {
        case Next::Value: {
          if (cur_.at_end()) return JsonScan::Invalid;
          const char c = cur_.peek();
          std::string_view number;
          bool integer = false;
          if (c == '{') {
            cur_.advance();
            sax_.start_object(0);
            if (cur_.eat('}')) {
              sax_.end_object();
              next = Next::After;
            } else {
              stack.push_back('{');
              next = Next::Key;
            }
          } else if (c == '[') {
            cur_.advance();
            sax_.start_array(0);
            if (cur_.eat(']')) {
              sax_.end_array();
              next = Next::After;
            } else {
              stack.push_back('[');
              next = Next::Value;
            }
          } else if (c == '"') {
            // Fallback ends this pass, and read_stream_event then reparses the whole payload with
            // the library.
            if (JsonScan r = cur_.string(buf_); r != JsonScan::Ok) return r;
            sax_.string(buf_);
            next = Next::After;
          } else if (cur_.literal("true") || cur_.literal("false")) {
            sax_.boolean(false);
            next = Next::After;
          } else if (cur_.literal("null")) {
            sax_.null();
            next = Next::After;
          } else if (c == '-' || (c >= '0' && c <= '9')) {
            // Only the number's syntax is checked. The handler treats every number alike, so a
            // fixed integer stands for it.
            if (!cur_.number(number, integer)) return JsonScan::Invalid;
            sax_.number_integer(0);
            next = Next::After;
          } else {
            return JsonScan::Invalid;
          }
          break;
        }
        case Next::Key: {
          if (cur_.at_end() || cur_.peek() != '"') return JsonScan::Invalid;
          if (JsonScan r = cur_.string(buf_); r != JsonScan::Ok) return r;
          sax_.key(buf_);
          if (!cur_.eat(':')) return JsonScan::Invalid;
          next = Next::Value;
          break;
        }
        case Next::After: {
          // With no open container, the value just read was the root. Only the end of input may
          // follow, so trailing text makes the payload Invalid.
          if (stack.empty()) return cur_.at_end() ? JsonScan::Ok : JsonScan::Invalid;
          if (cur_.at_end()) return JsonScan::Invalid;
          const char c = cur_.peek();
          cur_.advance();
          if (c == ',') {
            // After a comma an object needs a key and an array needs a value, so "[1,]" fails on
            // the next round because ']' is not a value.
            next = stack.back() == '{' ? Next::Key : Next::Value;
          } else if (c == '}' && stack.back() == '{') {
            stack.pop_back();
            sax_.end_object();
          } else if (c == ']' && stack.back() == '[') {
            stack.pop_back();
            sax_.end_array();
          } else {
            return JsonScan::Invalid;
          }
          break;
        }
      }
    }
  }

 private:
  JsonCursor cur_;
  EventSax& sax_;
  std::string buf_;
};

// A text part: present only when the value is a text.
std::optional<std::string> text_member(const Json& obj, std::string_view key) {
  // A non-object delta, such as a text or null, gives no text.
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

StreamDelta extract_stream_delta(bool openai_style, const Json& event) {
  StreamDelta d;
  if (!event.is_object()) return d;
  if (openai_style) {
    const auto choices = event.find("choices");
    // A missing, non-array or empty choices list means no delta at all.
    if (choices == event.end() || !choices->is_array() || choices->empty()) return d;
    const Json& first = choices->front();
    if (!first.is_object()) return d;
    const auto delta = first.find("delta");
    if (delta == first.end()) return d;
    d.text = text_member(*delta, "content");
    // Ollama, OpenRouter, Groq and newer vLLM spell it "reasoning"; a chunk with both counts once.
    d.reasoning = text_member(*delta, "reasoning_content");
    // reasoning_content takes precedence. "reasoning" is read only when reasoning_content is
    // absent or not a text.
    if (!d.reasoning) d.reasoning = text_member(*delta, "reasoning");
    return d;
  }
  const auto type = event.find("type");
  // Anthropic deltas come only from content_block_delta events.
  if (type == event.end() || !type->is_string() || type->get_ref<const std::string&>() != "content_block_delta")
    return d;
  const auto delta = event.find("delta");
  if (delta == event.end()) return d;
  d.text = text_member(*delta, "text");
  d.reasoning = text_member(*delta, "thinking");
  return d;
}

std::optional<std::string> stream_error_message(const Json& event) {
  if (!event.is_object()) return std::nullopt;
  const auto error = event.find("error");
  const auto type = event.find("type");
  const bool anthropic_error = type != event.end() && type->is_string() && *type == "error";
  // A null error counts as no error, so an OpenAI chunk with "error":null stays an ordinary chunk.
  if (error == event.end() || error->is_null()) {
    if (anthropic_error) return std::string("unknown error");
    return std::nullopt;
  }
  if (auto m = text_member(*error, "message")) return m;
  if (error->is_string()) return error->get<std::string>();
  // Other shapes are dumped as compact JSON with invalid UTF-8 replaced. For example, "error":42
  // gives "42".
  return error->dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<StreamEvent> read_stream_event(bool openai_style, std::string_view payload) {
  EventSax sax;
  const JsonScan fast = FastReader(json_library_input(payload), sax).run();
  if (fast == JsonScan::Invalid) return std::nullopt;
  if (fast == JsonScan::Fallback) {
    // The fast pass may have filled slots before it fell back, so the handler starts fresh.
    sax = EventSax();
    if (!Json::sax_parse(payload.begin(), payload.end(), &sax)) return std::nullopt;
  }
  StreamEvent out;
  // A non-object root has neither a delta nor an error, as in the extract functions.
  if (!sax.root_is_object) return out;

  // A null error is no error; the error's own shape decides the message.
  if (sax.error == ErrorShape::Text || (sax.error == ErrorShape::Object && sax.error_text)) {
    // A text error, or an object with a text message, is used directly without a second parse.
    out.error = std::move(sax.error_text);
    return out;
  }
  // Object errors without a text message, and Other shapes, need the full document. The
  // non-throwing parse runs only on a payload that one of the passes has accepted.
  if (sax.error != ErrorShape::Absent) {
    // Rare shapes are written out whole, as the full reading does.
    out.error = stream_error_message(Json::parse(payload.begin(), payload.end(), nullptr, false));
    return out;
  }
  // Reached when the error member is absent or null, so stream_error_message gives "unknown
  // error".
  if (sax.type == "error") {
    out.error = stream_error_message(Json::parse(payload.begin(), payload.end(), nullptr, false));
    return out;
  }
  if (openai_style) {
    out.delta.text = std::move(sax.openai_text);
    out.delta.reasoning = sax.openai_reasoning ? std::move(sax.openai_reasoning) : std::move(sax.openai_reasoning_alt);
  } else if (sax.type == "content_block_delta") {
    out.delta.text = std::move(sax.anthropic_text);
    out.delta.reasoning = std::move(sax.anthropic_thinking);
  }
  return out;
}

}  // namespace zorv::model
