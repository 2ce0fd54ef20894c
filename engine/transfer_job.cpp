#include "engine/transfer_job.h"

STransferJob TransferJob;
platform::ThreadHandle hWorkerThread;
