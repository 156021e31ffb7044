// The application's entry. Filled in by the entry work; a stub for now.
#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return 0;
}
