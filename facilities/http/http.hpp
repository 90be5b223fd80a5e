#pragma once
// The HTTP-request facility: a page prepares a request (fetch), sends it (fetch_send), reads the
// answer's body (fetch_read_body) or cancels it (fetch_cancel). Only addresses that the calling
// window's scope allows are requested; the transfers run off the main thread.
//
//   http|fetch            { clientConfig: { method?, url, headers?, data?, connectTimeout? } } -> rid
//                         (headers: [[name, value], ...] or { name: value }; data: text or bytes)
//   http|fetch_send       { rid } -> { status, statusText, url, headers: [[name, value], ...], rid }
//   http|fetch_read_body  { rid } -> the body's bytes (a list of numbers); the request is then done
//   http|fetch_cancel     { rid } -> null; a send under way fails with "Request canceled"
//
// A request belongs to the web view that prepared it; others are told the id is unknown.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <webshell/facility.hpp>

#include "http_request.hpp"

namespace http {

class HttpFacility final : public webshell::Facility {
 public:
  explicit HttpFacility(Limits limits = {});
  // Cancels what is under way and waits for its threads.
  ~HttpFacility() override;

  std::string_view name() const override { return "http"; }
  void register_commands(webshell::CommandRegistry& registry) override;

 private:
  struct Request;
  void fetch(webshell::App& app, const webshell::CallContext& call, const nlohmann::json& args, webshell::Reply reply);
  void send(const webshell::CallContext& call, const nlohmann::json& args, webshell::Reply reply);
  void read_body(const webshell::CallContext& call, const nlohmann::json& args, webshell::Reply reply);
  void cancel(const webshell::CallContext& call, const nlohmann::json& args, webshell::Reply reply);
  // The caller's request named by args.rid, or nothing (and the reply rejected).
  std::shared_ptr<Request> find(const webshell::CallContext& call, const nlohmann::json& args, webshell::Reply& reply);
  void run(std::shared_ptr<Request> request);

  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable workers_done_;
  std::map<std::uint32_t, std::shared_ptr<Request>> requests_;
  std::uint32_t next_rid_ = 1;
  int workers_ = 0;
  bool closing_ = false;
};

}  // namespace http
