<?php
declare(strict_types=1);

namespace Kurivo\Teacher;

/** A teacher's action that cannot be done; the message says why, in Japanese. */
final class Refused extends \RuntimeException
{
}
