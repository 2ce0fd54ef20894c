// zq-upgrade: the ZQ Series firmware upgrade wizard.
#include "app/zq_upgrade_app.h"
#include "console/console.h"
#include "platform/resource.h"
#include "res/module.h"
#include "station/station_main.h"

namespace {
CZQUpgradeApp theApp;
}

int main(int argc, char** argv) {
  platform::InstallResources(&res::Module());
  return console::Main(theApp, argc, argv, station::Main);
}
