// Rendering a spoken line through the service's speak endpoint.
#include "core/service/backend.h"

#include "core/util/codec.h"

namespace vesh {

std::expected<RenderedSpeech, BackendError> Backend::render(const SpeechRequest& request) {
  auto reply = post("/v1/speak", speech::to_json(request));
  if (!reply) return std::unexpected(reply.error());

  RenderedSpeech out;
  out.text = std::string(json::string_or_empty(*reply, "text"));
  std::optional<codec::Bytes> audio;
  if (const std::string* b64 = json::string_member(*reply, "audio_base64"))
    audio = codec::base64_decode(*b64, codec::Base64::Standard);
  if (!audio || audio->empty()) return std::unexpected(BackendError{BackendError::Server{"no audio in response"}});
  out.audio = std::move(*audio);
  // Credits sit at the top level of the answer; unreadable ones are simply absent.
  if (auto credits = backend::read_credits(*reply)) out.credits = std::move(*credits);
  return out;
}

}  // namespace vesh
