<?php
// Moves what a school changed in the settings file of an earlier version
// (a conffile, which dpkg would have asked about at every upgrade) into the
// local settings file, which no upgrade touches.
//   php migrate-settings.php OLD-FILE DEFAULTS-FILE LOCAL-FILE
// Kept: every value that differs from the shipped defaults, the password's
// hash among them. A value equal to its default is left out, so that a later
// version's new default reaches it. An existing local file keeps its lines;
// a value it already sets wins.
declare(strict_types=1);

[, $old, $defaults, $local] = $argv + [null, '', '', ''];
$read = static function (string $f): array {
    $v = is_file($f) ? @parse_ini_file($f, false, INI_SCANNER_RAW) : [];
    if ($v === false) {
        fwrite(STDERR, "kurivo-server: cannot read the settings file $f\n");
        exit(1);
    }
    return $v;
};
$was = $read($old);
$shipped = $read($defaults);
$text = is_file($local) ? (string) file_get_contents($local) : '';
$have = $read($local);
$kept = [];
foreach ($was as $key => $value) {
    if ($key === 'local_settings' || array_key_exists($key, $have)
        || (array_key_exists($key, $shipped) && (string) $shipped[$key] === (string) $value)) {
        continue;
    }
    // Bare words and numbers as they were; anything else quoted (INI double
    // quotes hold every character but the quote itself).
    $kept[] = preg_match('/^[A-Za-z0-9_.:+-]+$/', (string) $value) ? "$key = $value"
        : $key . ' = "' . str_replace('"', '', (string) $value) . '"';
}
if ($kept !== []) {
    $text = rtrim($text) . ($text === '' ? '' : "\n\n")
        . "; Kept from the settings of an earlier version (" . basename($old) . ").\n"
        . implode("\n", $kept) . "\n";
}
if (file_put_contents($local, $text) === false) {
    fwrite(STDERR, "kurivo-server: cannot write $local\n");
    exit(1);
}
echo count($kept), "\n";
