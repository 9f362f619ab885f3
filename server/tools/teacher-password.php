<?php
// Sets the password of the teacher's page. The settings file keeps only its
// hash (password_hash), never the password itself.
//   php tools/teacher-password.php          asks for the password twice
//   php tools/teacher-password.php --stdin  reads it from the first line of input
// Writes teacher_password_hash into the local settings that config/settings.ini
// (or the file named by KURIVO_SETTINGS) names in local_settings, making that
// file when it is missing, or into the settings file itself when it names none.
// Every teacher session ends when the password changes.
declare(strict_types=1);

require dirname(__DIR__) . '/lib/bootstrap.php';

use Kurivo\LanAddress;
use Kurivo\Settings;
use Kurivo\Store;
use Kurivo\Teacher\Schema;

$env = getenv('KURIVO_SETTINGS');
$settingsFile = ($env !== false && $env !== '') ? $env : dirname(__DIR__) . '/config/settings.ini';
$ini = @parse_ini_file($settingsFile, false, INI_SCANNER_RAW);
if ($ini === false) {
    fwrite(STDERR, "設定ファイルが読めません: $settingsFile\n");
    exit(1);
}
$file = Settings::localFile($ini, dirname($settingsFile));
if ($file === '') {
    $file = $settingsFile;
}
$text = is_file($file) ? @file_get_contents($file)
    : "; Local settings of the kurivo class server, read over $settingsFile.\n";
if ($text === false) {
    fwrite(STDERR, "設定ファイルが読めません: $file\n");
    exit(1);
}

$ask = static function (string $prompt): string {
    fwrite(STDERR, $prompt);
    $tty = DIRECTORY_SEPARATOR === '/' && stream_isatty(STDIN);
    if ($tty) {
        shell_exec('stty -echo');
    }
    $line = fgets(STDIN);
    if ($tty) {
        shell_exec('stty echo');
        fwrite(STDERR, "\n");
    }
    return $line === false ? '' : rtrim($line, "\r\n");
};

if (in_array('--stdin', $argv, true)) {
    $pw = rtrim((string) fgets(STDIN), "\r\n");
} else {
    $pw = $ask('先生用ページのパスワード（8文字以上）: ');
    if ($ask('もう一度: ') !== $pw) {
        fwrite(STDERR, "2回の入力がちがいます。設定していません。\n");
        exit(1);
    }
}
if (mb_strlen($pw) < 8) {
    fwrite(STDERR, "パスワードは8文字以上にしてください。設定していません。\n");
    exit(1);
}

$hash = password_hash($pw, PASSWORD_DEFAULT);
// A bcrypt or argon2 hash holds only [A-Za-z0-9./$=,+-]: safe inside INI double quotes.
$line = 'teacher_password_hash = "' . $hash . '"';
$count = 0;
$text = preg_replace('/^[ \t]*teacher_password_hash[ \t]*=.*$/m', str_replace(['\\', '$'], ['\\\\', '\\$'], $line), $text, 1, $count);
if ($count === 0) {
    $text = rtrim($text, "\r\n") . "\n\n; The teacher's page password, as a hash (set with tools/teacher-password.php).\n" . $line . "\n";
}
// Written beside it and renamed over it, so that a web request never reads half a file;
// the new file keeps the old one's permissions, owner and group (root:www-data 640 on a
// school's server: run as root, the new file would otherwise be root's and the web server's
// PHP could no longer read it).
$tmp = $file . '.tmp' . getmypid();
// A new file: readable by its group only (the web server's, once the package's tool sets it).
$mode = is_file($file) ? @fileperms($file) : 0640;
$owner = @fileowner($file);
$group = @filegroup($file);
if (file_put_contents($tmp, $text) === false || ($mode !== false && !chmod($tmp, $mode & 0777))
    || ($group !== false && filegroup($tmp) !== $group && !@chgrp($tmp, $group))
    || ($owner !== false && fileowner($tmp) !== $owner && !@chown($tmp, $owner))
    || !rename($tmp, $file)) {
    @unlink($tmp);
    fwrite(STDERR, "設定ファイルに書けません: $file\n");
    exit(1);
}

// Sessions opened with the old password end.
try {
    $store = Store::open(Settings::load($settingsFile));
    Schema::ensure($store);
    $store->run('DELETE FROM kurivo_teacher_sessions');
} catch (\Throwable $e) {
    fwrite(STDERR, "（データベースに届かなかったため、ログイン中の先生はそのままです: {$e->getMessage()}）\n");
}
// Where the teacher opens the page: this PC's address on the class network
// and the server's port, as the server's start line names them.
$port = 8080;
try {
    $port = Settings::load($settingsFile)->int('port') ?: 8080;
} catch (\RuntimeException) {
}
$address = LanAddress::find();
echo $address !== null
    ? "パスワードを設定しました。先生用ページ: http://$address:$port/teacher/\n"
    : "パスワードを設定しました。先生用ページ: http://（このパソコンのアドレス）:$port/teacher/"
        . "（アドレスは ip -4 addr で分かります）\n";
