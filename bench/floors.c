/* The floors the door is measured against, each as little as a program
   can do the same job with:
     floors poll         waits in poll() on standard input, a second at a time,
                         reading what arrives (a door waiting at a prompt)
     floors echo PORT-FILE
                         a loopback TCP echo server for one client at a time;
                         it binds 127.0.0.1 port 0 and writes the port it got
                         to PORT-FILE (a telnet line's far end, answering at
                         once) */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int wait_in_poll(void) {
  char buffer[256];
  for (;;) {
    struct pollfd p = {0, POLLIN, 0};
    int n = poll(&p, 1, 1000);
    if (n < 0) return 1;
    if (n == 1) {
      if (read(0, buffer, sizeof buffer) <= 0) return 0;
    }
  }
}

static int echo_server(const char* port_file) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
      listen(listener, 4) != 0)
    return 1;
  socklen_t length = sizeof address;
  getsockname(listener, (struct sockaddr*)&address, &length);
  FILE* f = fopen(port_file, "w");
  if (f == NULL) return 1;
  fprintf(f, "%d\n", ntohs(address.sin_port));
  fclose(f);
  for (;;) {
    int client = accept(listener, NULL, NULL);
    if (client < 0) return 1;
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buffer[4096];
    ssize_t n;
    while ((n = read(client, buffer, sizeof buffer)) > 0)
      if (write(client, buffer, (size_t)n) != n) break;
    close(client);
  }
}

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "poll") == 0) return wait_in_poll();
  if (argc >= 3 && strcmp(argv[1], "echo") == 0) return echo_server(argv[2]);
  fprintf(stderr, "usage: floors poll | floors echo PORT-FILE\n");
  return 2;
}
