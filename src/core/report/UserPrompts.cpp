/*
 * Keeps the process-wide prompts: a custom implementation installed through SetUserPrompts under
 * one mutex, or else a single lazily built TqpxHeadlessPrompts that answers passwords from a
 * preset or QPX_PASSWORD and prints errors to stderr.
 */
#include "core/report/UserPrompts.h"

#include <cstdlib>
#include <iostream>
#include <mutex>

namespace qpx {

namespace {

std::mutex gPromptsMutex;
std::unique_ptr<TqpxUserPrompts> gCustom;

TqpxHeadlessPrompts& Headless() {
  static TqpxHeadlessPrompts headless;
  return headless;
}

}  // namespace

std::optional<std::string> TqpxHeadlessPrompts::AskPassword(const std::string&, const std::string&) {
  // A preset, even an empty one, wins over the environment. Neither is cleared here, so every call
  // returns the same answer.
  if (preset_) return preset_;
  if (const char* env = std::getenv("QPX_PASSWORD")) return std::string(env);
  return std::nullopt;
}

void TqpxHeadlessPrompts::ShowError(const std::string& title, const std::string& text) {
  std::cerr << title << ": " << text << "\n";
}

TqpxUserPrompts& UserPrompts() {
  std::lock_guard lock(gPromptsMutex);
  if (gCustom) return *gCustom;
  return Headless();
}

std::unique_ptr<TqpxUserPrompts> SetUserPrompts(std::unique_ptr<TqpxUserPrompts> prompts) {
  std::lock_guard lock(gPromptsMutex);
  // The swap leaves the previous custom prompts in the parameter, which is returned; passing
  // nullptr makes UserPrompts fall back to the headless ones.
  std::swap(gCustom, prompts);
  return prompts;
}

}  // namespace qpx
