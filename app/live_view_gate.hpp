// The live view's front door: cpp-httplib's server, but a connection reaches
// its handlers only once a whole request (head and body) has arrived within a
// short deadline, and only when it comes from a process of this user's. Idle
// and slow connections wait in one thread and hold no worker, so the
// designer's page is served however many of them are open.
#pragma once

#include <httplib.h>

#include <memory>
#include <thread>

namespace fluvane {

class GatedServer : public httplib::Server {
public:
  GatedServer();
  ~GatedServer() override;
  GatedServer(const GatedServer&) = delete;
  GatedServer& operator=(const GatedServer&) = delete;

  // A free port on 127.0.0.1 (0 when none), with a deep accept queue.
  int bind_loopback();
  // Accepts connections on a thread of its own until end().
  void listen_in_background();
  // Ends the listener however soon after its start, then the waiting
  // connections, and the requests under way once they have had a moment.
  void end();

private:
  bool process_and_close_socket(socket_t sock) override;
  struct Gate;
  friend struct Gate;
  bool serve(int fd, std::string request, bool last);
  std::unique_ptr<Gate> gate_;
  std::thread listener_;
};

}  // namespace fluvane
