// The ZQ tester simulator (the far end of the cable).
#pragma once
